/*
 * Answers requests for a glyph's advance from a map, calling the library only for a key not yet in
 * it.
 */
#include "tessellation/advance_memo.hpp"

#include "log/log_facility.hpp"
#include "qx_mupdf/context.hpp"
#include "qx_mupdf/errors.hpp"
#include "tessellation/text_items.hpp"

#include <bit>

namespace qx::core::tessellation {

std::size_t AdvanceMemo::KeyHash::operator()(const Key& key) const {
    const auto font = static_cast<std::uint64_t>(reinterpret_cast<std::uintptr_t>(key.font));
    // The shift leaves bit 0 for the mode, so glyph 5 gives 10 in mode 0 and 11 in mode 1.
    const std::uint64_t glyph = (std::uint64_t{static_cast<std::uint32_t>(key.glyph)} << 1) | key.mode;
    return std::hash<std::uint64_t>{}(font ^ std::rotl(glyph * 0x9e3779b97f4a7c15ULL, 29));
}

std::optional<float> AdvanceMemo::advance(fz_font* font, std::int32_t glyph, std::uint8_t mode, std::string_view what) {
    // The entry goes in empty before the library is called. A failure leaves it so, and later
    // requests return nullopt without another call or warning.
    const auto [at, inserted] = advances_.try_emplace(Key{font, glyph, mode});
    if (!inserted) return at->second;
    ErrorRecord* error = nullptr;
    const float advance =
        calls_->glyph_advance(mupdf::thread_context(), font, static_cast<std::uint32_t>(glyph), mode, &error);
    if (error == nullptr) {
        at->second = advance;
    } else {
        log::logger(TESSELLATION_TARGET)
            ->warn("Failed to get glyph {}: {}", what,
                   mupdf::format_binding_error(mupdf::BindingError{mupdf::error_from_record(error)}));
    }
    return at->second;
}

}  // namespace qx::core::tessellation
