#pragma once
// ImageBuffer: the RGBA8 pixel store of glyph images, image tiles and atlases, with its mip chain.
//
// Levels lie back to back, level 0 first. Level i has max(1, width >> i) columns and
// max(1, height >> i) rows, rows top to bottom, 4 bytes per texel (r, g, b, a); a level never
// reaches zero size. The copies below are the only way atlas builders write texels; a copy that
// would reach outside its source or destination stops the program.

#include "utils/shared_array.hpp"

#include <cstdint>

namespace qx::core::page_assets {

inline constexpr std::uint64_t BYTES_PER_TEXEL = 4;

struct ImageBuffer {
    utils::SharedArray<std::uint8_t> bytes;
    std::uint32_t mip_level_count = 0;
    std::uint32_t width = 0;
    std::uint32_t height = 0;

    std::uint32_t level_width(std::uint32_t level) const;
    std::uint32_t level_height(std::uint32_t level) const;
    // Byte offset of `level`'s first texel.
    std::uint64_t level_offset(std::uint32_t level) const;
};

// max(1, size >> level), also for shifts of 32 and more.
std::uint32_t mip_size(std::uint32_t size, std::uint32_t level);

// 4 × Σ_{i < levels} mip_size(width, i) × mip_size(height, i), computed in 64 bits; stops the
// program when the sum does not fit.
std::uint64_t image_buffer_byte_length(std::uint32_t levels, std::uint32_t width, std::uint32_t height);

// A zero-filled buffer with exactly one owner.
ImageBuffer new_image_buffer(std::uint32_t levels, std::uint32_t width, std::uint32_t height);

// Copies the one-level `source` into level 0 of `destination` with its top-left texel at (x, y).
void copy_image_at(const ImageBuffer& source, ImageBuffer& destination, std::uint32_t x, std::uint32_t y);

// Copies all of `source` level `source_level` into `destination` level `destination_level` at (x, y).
void copy_tile_level(const ImageBuffer& source, std::uint32_t source_level, ImageBuffer& destination,
                     std::uint32_t destination_level, std::uint32_t x, std::uint32_t y);

// Margins around a placed rectangle, in texels of one level.
struct EdgeMargins {
    std::uint32_t left = 0;
    std::uint32_t top = 0;
    std::uint32_t right = 0;
    std::uint32_t bottom = 0;
};

// Fills the margins around the w × h rectangle at (x, y) of `level` with the rectangle's nearest
// edge texels (corners take the corner texels), as clamp-to-edge sampling would read them.
void extend_tile_edges(ImageBuffer& destination, std::uint32_t level, std::uint32_t x, std::uint32_t y,
                       std::uint32_t w, std::uint32_t h, EdgeMargins margins);

}  // namespace qx::core::page_assets
