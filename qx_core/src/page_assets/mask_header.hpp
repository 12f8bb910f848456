#pragma once
// The mask buffer of an image atlas: header-plus-block entries back to back, one per masked tile in
// placement order, each addressed by the mask index of the tile's image vertices.
//
// Header words: 0 L, 1 W, 2 H, 3 B | transposed << 8, 4 u scale, 5 v scale, 6 u offset, 7 v offset
// (f32 bit patterns). Scale and offset map an atlas texture coordinate (u, v) to the window
// coordinate q (0..1 across the W × H window); a reader swaps q's components for a transposed tile.

#include "utils/shared_array.hpp"

#include <cstdint>
#include <span>

namespace qx::core::page_assets {

// A tile's mask window and its block, as the tiler builds it and the image cache keeps it.
struct TileMask {
    utils::SharedArray<std::uint32_t> words;  // the block (mask_format.hpp), without header
    std::uint32_t levels = 0;                 // L
    std::uint32_t width = 0;                  // W
    std::uint32_t height = 0;                 // H
    std::uint32_t bits = 0;                   // B; 0: the tile has no mask
    std::uint32_t x = 0;                      // the window's origin in the full mask, in samples
    std::uint32_t y = 0;
    std::uint32_t source_width = 0;           // the full mask's size
    std::uint32_t source_height = 0;
};

// Where a tile lies in its image: origin and size in image pixels, and the whole image's size.
struct TileInImage {
    std::uint32_t x = 0;
    std::uint32_t y = 0;
    std::uint32_t width = 0;   // tw
    std::uint32_t height = 0;  // th
    std::uint32_t image_width = 0;
    std::uint32_t image_height = 0;
};

// Where the tile's level-0 top-left texel went in its atlas.
struct TileInAtlas {
    std::uint32_t x = 0;
    std::uint32_t y = 0;
    bool transposed = false;  // the tile's rows run along the atlas's columns
    std::uint32_t atlas_width = 0;
    std::uint32_t atlas_height = 0;
};

// 8 + the block's words, or 0 for a tile without mask.
std::uint64_t mask_entry_words(const TileMask& mask);

// Whether an entry of `entry_words` still fits a mask buffer of `limit_bytes` that already holds
// `used_words`. The first entry of a buffer is always taken.
bool mask_entry_fits(std::uint64_t used_words, std::uint64_t entry_words, std::uint64_t limit_bytes);

// A zero-filled mask buffer of max(1, words) words.
utils::SharedArray<std::uint32_t> new_mask_buffer(std::uint64_t words);

// Writes the tile's header at word `index` of `buffer` and its block behind it; writes nothing for
// a tile without mask. The buffer must hold the whole entry from `index` on.
void write_mask_header(const TileMask& mask, const TileInImage& tile, const TileInAtlas& placement,
                       std::span<std::uint32_t> buffer, std::uint64_t index);

}  // namespace qx::core::page_assets
