#include "page_assets/packed_mask_tiler.hpp"

#include "page_assets/mask_block.hpp"
#include "page_assets/mask_format.hpp"
#include "qx_base/panic.hpp"
#include "utils/saturating.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

namespace qx::core::page_assets {
namespace {

constexpr std::uint64_t U32_MAX = std::numeric_limits<std::uint32_t>::max();
// Window areas keep a 1 % margin on the side: at most s² / 1.0201 samples.
constexpr float SIDE_MARGIN = 1.0201F;
// At least 16 rows of the widest window still fit: s / (16 × 1.0201).
constexpr float WIDEST_WINDOW_DIVISOR = 16.3216F;
constexpr float MIN_WINDOW_SIDE = 16.0F;

// floor(sqrt(value)), exact.
std::uint64_t integer_sqrt(std::uint64_t value) {
    std::uint64_t root = utils::saturating_truncate<std::uint64_t>(std::sqrt(static_cast<double>(value)));
    while (root > 0 && root * root > value) {
        --root;
    }
    while ((root + 1) * (root + 1) <= value) {
        ++root;
    }
    return root;
}

// Whether every sample of a window is 0, and whether every one is 255.
struct WindowCoverage {
    bool all_transparent = true;
    bool all_opaque = true;
};

WindowCoverage window_coverage(std::span<const std::uint8_t> mask, std::uint64_t stride, std::uint64_t x,
                               std::uint64_t y, std::uint64_t width, std::uint64_t height) {
    WindowCoverage coverage;
    for (std::uint64_t row = y; row < y + height; ++row) {
        const std::span<const std::uint8_t> samples = mask.subspan(row * stride + x, width);
        coverage.all_transparent = coverage.all_transparent &&
                                   std::all_of(samples.begin(), samples.end(), [](std::uint8_t s) { return s == 0; });
        coverage.all_opaque =
            coverage.all_opaque && std::all_of(samples.begin(), samples.end(), [](std::uint8_t s) { return s == 255; });
        if (!coverage.all_transparent && !coverage.all_opaque) {
            break;
        }
    }
    return coverage;
}

// The extent of a tile along one side: from `start` (in pixels) to the pixel where the mask sample
// `limit` samples beyond the tile's first one begins, at least 1 and within `max_tile` and `size`.
// `size` pixels map onto `samples` mask samples.
std::uint32_t tile_extent(std::uint64_t start, std::uint64_t first_sample, std::uint64_t limit, std::uint64_t size,
                          std::uint64_t samples, std::uint64_t max_tile) {
    const std::uint64_t end_sample = std::min(std::min(first_sample + limit, U32_MAX), samples);
    const std::uint64_t end = end_sample * size / samples;
    const std::uint64_t extent = end > start ? end - start : 1;
    return static_cast<std::uint32_t>(std::min({extent, max_tile, size - start}));
}

// The window's extent along one side: the samples from `first_sample` to where the tile's end
// falls, at most `limit`; a tile inside one sample takes that sample.
std::uint32_t window_extent(std::uint64_t end_pixel, std::uint64_t first_sample, std::uint64_t limit,
                            std::uint64_t size, std::uint64_t samples) {
    const std::uint64_t spanned = end_pixel * samples / size - first_sample;
    return static_cast<std::uint32_t>(std::max<std::uint64_t>(std::min(spanned, limit), 1));
}

// One tile's window of the full mask.
struct MaskWindow {
    std::span<const std::uint8_t> mask;
    std::uint32_t source_width;
    std::uint32_t source_height;
    std::uint32_t bits;
    std::uint64_t x;
    std::uint64_t y;
    std::uint32_t width;
    std::uint32_t height;
};

// Drops a clear colour tile or a tile whose window is entirely transparent; keeps the tile without
// mask when the window is entirely opaque, else with the window packed.
void keep_packed_tile(TiledImage& result, PixmapTile&& colour, std::uint32_t x, std::uint32_t y,
                      const MaskWindow& window) {
    if (colour.fully_transparent) {
        return;
    }
    const WindowCoverage coverage =
        window_coverage(window.mask, window.source_width, window.x, window.y, window.width, window.height);
    if (coverage.all_transparent) {
        return;
    }
    ImageTile tile{{}, std::move(colour.image), x, y, result.image_width, result.image_height};
    if (coverage.all_opaque) {
        result.transparency |= colour.has_transparency ? 1 : 0;
    } else {
        const std::span<const std::uint8_t> first = window.mask.subspan(window.y * window.source_width + window.x);
        tile.mask = TileMask{pack_mask_block(first, window.source_width, window.width, window.height, window.bits),
                             mask_level_count(window.width, window.height),
                             window.width,
                             window.height,
                             window.bits,
                             static_cast<std::uint32_t>(window.x),
                             static_cast<std::uint32_t>(window.y),
                             window.source_width,
                             window.source_height};
        result.transparency = 1;
    }
    result.tiles.push_back(std::move(tile));
}

}  // namespace

std::uint32_t max_mask_side(std::uint64_t limit_bytes, std::uint32_t base_bits) {
    QX_ASSERT(is_mask_bits(base_bits), "a mask has 1, 2, 4 or 8 bits per sample, not {}", base_bits);
    // Level padding allowance k and bits per level-0 sample m, both in thirds of a bit.
    const std::uint64_t k = base_bits <= 2 ? 48 : base_bits == 4 ? 24 : 0;
    const std::uint64_t m = base_bits == 1 ? 8 : base_bits == 2 ? 11 : base_bits == 4 ? 20 : 32;
    // Beyond 2^58 bytes the side no longer fits 32 bits anyway; the cap keeps 24 · limit in range.
    const std::uint64_t limit = std::min<std::uint64_t>(limit_bytes, std::uint64_t{1} << 58);
    const std::uint64_t header_bits = std::uint64_t{MASK_HEADER_WORDS} * 32;
    if (8 * limit < header_bits) {
        return 0;
    }
    const std::uint64_t budget = (8 * limit - header_bits) * 3;
    if (budget < k) {
        return 0;
    }
    return static_cast<std::uint32_t>(std::min(integer_sqrt((budget - k) / m), U32_MAX));
}

TiledImage tile_image_with_packed_mask(std::span<const std::uint8_t> samples, std::uint32_t width, std::uint32_t height,
                                       std::uint32_t n, std::span<const std::uint8_t> mask_samples,
                                       std::uint32_t mask_source_width, std::uint32_t mask_source_height,
                                       std::uint32_t bits, std::uint32_t max_tile_width, std::uint32_t max_tile_height,
                                       std::uint64_t mask_byte_limit) {
    QX_ASSERT(n == 3 || n == 4, "a pixmap has 3 or 4 bytes per pixel, not {}", n);
    QX_ASSERT(is_mask_bits(bits), "a mask has 1, 2, 4 or 8 bits per sample, not {}", bits);
    QX_ASSERT(width > 0 && height > 0 && mask_source_width > 0 && mask_source_height > 0 && max_tile_width > 0 &&
                  max_tile_height > 0,
              "cannot tile a {}x{} image with a {}x{} mask into tiles of at most {}x{}", width, height,
              mask_source_width, mask_source_height, max_tile_width, max_tile_height);
    QX_ASSERT(samples.size() == pixmap_byte_count(width, height, n), "Expected pixmap to have {} bytes, got {} instead",
              pixmap_byte_count(width, height, n), samples.size());
    QX_ASSERT(mask_samples.size() == std::uint64_t{mask_source_width} * mask_source_height,
              "Expected mask to have {} samples, got {} instead", std::uint64_t{mask_source_width} * mask_source_height,
              mask_samples.size());

    const std::uint64_t q = width;
    const std::uint64_t h_total = height;
    const std::uint64_t r = mask_source_width;
    const std::uint64_t rh = mask_source_height;
    const float side = static_cast<float>(max_mask_side(mask_byte_limit, bits));
    const std::uint32_t max_columns = utils::saturating_u32((side / WIDEST_WINDOW_DIVISOR) * side);

    TiledImage result{{}, width, height, 0, {}};
    // g, y: the tile's origin in pixels; s, t: its window's origin in mask samples.
    for (std::uint32_t g = 0; g < width;) {
        const std::uint64_t s = std::uint64_t{g} * r / q;
        const std::uint32_t w = tile_extent(g, s, max_columns, q, r, max_tile_width);
        const std::uint32_t u = window_extent(std::uint64_t{g} + w, s, max_columns, q, r);
        const float z = std::max(static_cast<float>(u), MIN_WINDOW_SIDE) * SIDE_MARGIN;
        const std::uint32_t max_rows = utils::saturating_u32((side / z) * side);
        for (std::uint32_t y = 0; y < height;) {
            const std::uint64_t t = std::uint64_t{y} * rh / h_total;
            const std::uint32_t h = tile_extent(y, t, max_rows, h_total, rh, max_tile_height);
            const std::uint32_t x_rows = window_extent(std::uint64_t{y} + h, t, max_rows, h_total, rh);
            keep_packed_tile(result, image_tile_from_pixmap(g, y, w, h, samples, width, n), g, y,
                             MaskWindow{mask_samples, mask_source_width, mask_source_height, bits, s, t, u, x_rows});
            y += h;
        }
        g += w;
    }
    return result;
}

}  // namespace qx::core::page_assets
