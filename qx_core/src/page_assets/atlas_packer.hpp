#pragma once
// The online rectangle packer of glyph and image atlases.
//
// The used area grows from the top-left corner through two open strips: one along the bottom of
// the used area and one along its right side. Each cell is appended to a strip or opens a new one,
// lying (long side horizontal) in bottom strips and standing in right strips, turned by 90 degrees
// where needed. The caller starts an atlas with its first (largest) cell, feeds the others largest
// first, and starts a new atlas when the packer answers full. Constant time, no allocation.

#include <cstdint>
#include <optional>

namespace qx::core::page_assets {

struct AtlasPackState {
    std::uint32_t max_width = 0;      // W: the largest atlas width allowed
    std::uint32_t max_height = 0;     // H: the largest atlas height allowed
    std::uint32_t right_x = 0;        // where the right strip begins
    std::uint32_t bottom_y = 0;       // where the bottom strip begins
    std::uint32_t bottom_length = 0;  // how far the bottom strip is filled, from x = 0
    std::uint32_t bottom_height = 0;  // 0: no bottom strip
    std::uint32_t right_length = 0;   // how far the right strip is filled, from y = 0
    std::uint32_t right_width = 0;    // 0: no right strip

    bool operator==(const AtlasPackState&) const = default;
};

struct AtlasPlacement {
    std::uint32_t x = 0;
    std::uint32_t y = 0;
    std::uint32_t width = 0;  // as placed: the cell's sides swapped when rotated
    std::uint32_t height = 0;
    bool rotated = false;

    bool operator==(const AtlasPlacement&) const = default;
};

struct AtlasExtent {
    std::uint32_t width = 0;
    std::uint32_t height = 0;

    bool operator==(const AtlasExtent&) const = default;
};

// A new atlas of at most max_width × max_height with its first cell (width × height) at (0, 0),
// unrotated. The caller keeps the cell within the limits.
AtlasPackState start_atlas(std::uint32_t max_width, std::uint32_t max_height, std::uint32_t width,
                           std::uint32_t height);

// The smallest rectangle from the origin holding every cell placed so far.
AtlasExtent atlas_extent(const AtlasPackState& state);

// Places a width × height cell and records it in `state`, or answers full (nullopt) and leaves the
// state unchanged.
std::optional<AtlasPlacement> place_atlas_rect(AtlasPackState& state, std::uint32_t width, std::uint32_t height);

}  // namespace qx::core::page_assets
