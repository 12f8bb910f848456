#pragma once
// Cutting an image without a separate mask, or with a soft mask multiplied into its texels, into
// tiles of at most max_tile_width × max_tile_height pixels.
//
// Tiles run by columns: x from 0 in steps of the tile width, and inside each column y from 0 to the
// bottom. Fully transparent tiles are dropped and leave no gap. The callers guarantee the sizes:
// samples of width × height × n bytes (n = 3 or 4), non-zero sizes and tile limits; a sample array
// of another length stops the program before anything is read.

#include "page_assets/image_tile.hpp"

#include <cstdint>
#include <span>

namespace qx::core::page_assets {

// The image's own alpha (if any) stays in the texels; no tile has a mask.
TiledImage tile_image_without_mask(std::span<const std::uint8_t> samples, std::uint32_t width, std::uint32_t height,
                                   std::uint32_t n, std::uint32_t max_tile_width, std::uint32_t max_tile_height);

// A mask of mask_source_width × mask_source_height one-byte samples whose sides divide the image's:
// each pixel takes its nearest mask sample m, colour and alpha become round(c · m / 255) (alpha m
// for n = 3).
TiledImage tile_image_with_mask(std::span<const std::uint8_t> samples, std::uint32_t width, std::uint32_t height,
                                std::uint32_t n, std::span<const std::uint8_t> mask_samples,
                                std::uint32_t mask_source_width, std::uint32_t mask_source_height,
                                std::uint32_t max_tile_width, std::uint32_t max_tile_height);

// round(c · m / 255) for c, m in 0..255, without a division.
constexpr std::uint8_t multiply_coverage(std::uint8_t c, std::uint8_t m) {
    const std::uint32_t t = std::uint32_t{c} * m;
    return static_cast<std::uint8_t>((t + ((t + 128) >> 8) + 128) >> 8);
}

}  // namespace qx::core::page_assets
