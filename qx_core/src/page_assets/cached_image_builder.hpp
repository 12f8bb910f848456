#pragma once
// Turning a library image into a CachedImage: decode it to a pixmap (within the pixel budget,
// halved where needed and possible), convert its colour to RGB
// (or, for a stencil, lay a grid of white texels over its coverage), and cut it into tiles.
// Problems are logged as warnings and give an image without tiles (NO_IMAGE) or one drawn
// without its soft mask; nothing here fails otherwise. Engine calls use the calling thread's
// context.

#include "page_assets/image_cache.hpp"
#include "page_assets/image_decode_budget.hpp"

#include <cstdint>
#include <optional>

namespace qx::core::page_assets {

struct ImageBuildLimits {
    std::uint32_t max_tile_width = 0;
    std::uint32_t max_tile_height = 0;
    std::uint64_t mask_byte_limit = 0;
    std::uint64_t decode_pixel_budget = DECODE_PIXEL_BUDGET;  // see image_decode_budget.hpp
};

// The grid of a stencil: cells of cell_width × cell_height mask samples (the last column and row
// cut short), each drawn as one white texel whose coverage is the cell's window of the mask.
struct StencilGrid {
    std::uint32_t cell_width = 0;
    std::uint32_t cell_height = 0;
    std::uint32_t columns = 0;
    std::uint32_t rows = 0;
    friend bool operator==(const StencilGrid&, const StencilGrid&) = default;
};

// With s = max_mask_side(mask_byte_limit, bits): cell_width = min(s / 16.3216 · s, width),
// cell_height = min(s / (max(cell_width, 16) · 1.0201) · s, height) in f32, saturated. None for a
// stencil of width or height 0 (or a cell side of 0), for which no grid exists.
std::optional<StencilGrid> stencil_grid(std::uint32_t width, std::uint32_t height, std::uint32_t bits,
                                        std::uint64_t mask_byte_limit);

// The mask bits of an image's bits per component: 1, 2 or 4 as they are, 8 for anything else.
std::uint32_t mask_bits_for_bpc(int bits_per_component);

// Builds the CachedImage of `image` (non-null), as a stencil when `stencil` is set.
CachedImage build_cached_image(fz_image* image, bool stencil, std::uint8_t color_params,
                               const ImageBuildLimits& limits);

// Makes sure `image` is in the cache, building it with no lock held when it is not (two jobs may
// both build it; the first insertion wins). Returns its key.
std::uint64_t cache_library_image(ImageCache& cache, fz_image* image, bool stencil, std::uint8_t color_params);

}  // namespace qx::core::page_assets
