/*
 * Switches on all layers of a PDF and returns each layer's key with the state it had before.
 */
#include "qx_mupdf/layers.hpp"

#include "qx_mupdf/context.hpp"
#include "qx_mupdf/capture_calls.h"

namespace qx::mupdf {

Result<std::vector<LayerDefault>> enable_every_layer(const DocumentHandle& document)
{
    fz_context* ctx = thread_context();
    ErrorRecord* error = nullptr;
    const std::int32_t count = guarded_layer_count(ctx, document.get(), &error);
    if (error)
        return std::unexpected(BindingError{error_from_record(error)});
    // Sized by the first call, as the C function cannot grow them. A document that is not a PDF
    // gives 0 and so an empty list.
    std::vector<std::uint64_t> keys(static_cast<std::size_t>(count));
    std::vector<std::uint8_t> shown(static_cast<std::size_t>(count));
    guarded_enable_every_layer(ctx, document.get(), keys.data(), shown.data(), count, &error);
    if (error)
        return std::unexpected(BindingError{error_from_record(error)});
    std::vector<LayerDefault> layers;
    layers.reserve(keys.size());
    // Entry i of both arrays describes the same layer.
    for (std::size_t i = 0; i < keys.size(); ++i)
        layers.push_back({keys[i], shown[i] != 0});
    return layers;
}

}  // namespace qx::mupdf
