#include "page_assets/image_decode_budget.hpp"

namespace qx::core::page_assets {

std::optional<int> decode_halvings(std::uint64_t width, std::uint64_t height, bool halves_while_decoding,
                                   std::uint64_t budget) {
    constexpr int LIBRARY_MOST = 6;
    for (int halvings = 0; halvings <= LIBRARY_MOST; ++halvings) {
        const std::uint64_t w = width >> halvings;
        const std::uint64_t h = height >> halvings;
        if (w * h <= budget) return halvings;
        // The library halves once more only while both sides stay at least 3 after it.
        if (!halves_while_decoding || (width >> (halvings + 1)) < 3 || (height >> (halvings + 1)) < 3) break;
    }
    return std::nullopt;
}

bool halves_while_decoding(fz_context* ctx, fz_image* image) {
    const fz_compressed_buffer* buffer = fz_compressed_image_buffer(ctx, image);
    if (buffer == nullptr) return true;
    switch (buffer->params.type) {
        case FZ_IMAGE_PNG:
        case FZ_IMAGE_GIF:
        case FZ_IMAGE_BMP:
        case FZ_IMAGE_TIFF:
        case FZ_IMAGE_PNM:
        case FZ_IMAGE_JXR:
        case FZ_IMAGE_JPX:
            return false;
        default:
            return true;
    }
}

}  // namespace qx::core::page_assets
