#pragma once
// Image tiles: the pieces, each small enough for one texture, into which the image cache cuts a
// converted image, and the colour tile cut from a pixmap.
//
// Pixmaps are 8 bits per sample, n = 3 (RGB) or 4 (RGBA, premultiplied by alpha) bytes per
// pixel, rows top to bottom without padding.

#include "page_assets/image_buffer.hpp"
#include "page_assets/mask_header.hpp"

#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace qx::core::page_assets {

struct ImageTile {
    TileMask mask;        // the packed mask window; mask.bits 0 (and no words) when the tile has none
    ImageBuffer image;    // the colour tile with its full mip chain, tile-sized
    std::uint32_t x = 0;  // the tile's origin in the image, in pixels
    std::uint32_t y = 0;
    std::uint32_t image_width = 0;  // the full image's size, in pixels
    std::uint32_t image_height = 0;

    // Where the tile lies in its image, as the mask header needs it.
    TileInImage in_image() const;
};

// A tiler's result: the kept tiles by columns of tiles (each column top to bottom), the image's
// size, and `transparency` 1 when some kept tile has a texel alpha other than 255 or a mask.
struct TiledImage {
    std::vector<ImageTile> tiles;
    std::uint32_t image_width = 0;
    std::uint32_t image_height = 0;
    std::uint8_t transparency = 0;
    std::string failure;  // why the image was refused (too large to decode); empty otherwise
};

struct PixmapTile {
    ImageBuffer image;
    bool has_transparency = false;   // some alpha is not 255 (never for n = 3)
    bool fully_transparent = false;  // every alpha is 0 (never for n = 3)
};

// The w × h rectangle at (x, y) of a pixmap whose rows are `stride` pixels long, as a tile with its
// full mip chain; n = 3 gives alpha 255.
PixmapTile image_tile_from_pixmap(std::uint32_t x, std::uint32_t y, std::uint32_t w, std::uint32_t h,
                                  std::span<const std::uint8_t> samples, std::uint32_t stride, std::uint32_t n);

// The byte count of a width × height pixmap of n bytes per pixel, in 64 bits.
std::uint64_t pixmap_byte_count(std::uint32_t width, std::uint32_t height, std::uint32_t n);

}  // namespace qx::core::page_assets
