#pragma once
// Cutting an image whose mask stays apart from its texels (a soft mask whose size does not divide
// the image's, or a stencil) into tiles, each with its window of the mask packed into a mask
// block (mask_format.hpp) small enough for one mask buffer.
//
// The colour texels are copied unchanged. Tiles run by column bands: a band is as wide as the
// mask columns one window may have allows, and inside it the row tiles as tall as the window's
// rows allow. A tile whose window is entirely transparent is dropped; an entirely opaque window
// leaves the tile without mask. A tile inside a single mask sample, which spans no mask column or
// row boundary, takes that one sample as its window.
//
// For a stencil the colour image is white RGB with one pixel per grid cell and both tile limits
// are 1, so each tile is one white texel over one cell and the stencil's coverage is in the masks.

#include "page_assets/image_tile.hpp"

#include <cstdint>
#include <span>

namespace qx::core::page_assets {

// The largest side s of a square mask window of `base_bits` (1, 2, 4 or 8) bits per sample whose
// header and full level chain (with its level padding) fit `limit_bytes`: floor(sqrt(d)) with
// d = ((8 · limit − 256) · 3 − k) / m, (k, m) = (48, 8), (48, 11), (24, 20), (0, 32) for 1, 2, 4, 8
// bits; 0 for a limit below the header's size. Computed exactly in 64-bit integers.
std::uint32_t max_mask_side(std::uint64_t limit_bytes, std::uint32_t base_bits);

// Samples: width × height pixels of n (3 or 4) bytes; mask: mask_source_width × mask_source_height
// one-byte samples, packed with `bits` (1, 2, 4 or 8) bits each. Each tile's block plus header
// stays within mask_byte_limit.
TiledImage tile_image_with_packed_mask(std::span<const std::uint8_t> samples, std::uint32_t width, std::uint32_t height,
                                       std::uint32_t n, std::span<const std::uint8_t> mask_samples,
                                       std::uint32_t mask_source_width, std::uint32_t mask_source_height,
                                       std::uint32_t bits, std::uint32_t max_tile_width, std::uint32_t max_tile_height,
                                       std::uint64_t mask_byte_limit);

}  // namespace qx::core::page_assets
