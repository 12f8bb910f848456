/*
 * Copies one rectangle of a packed 8-bit pixmap into a new RGBA buffer, noting on the way whether
 * its alpha is below 255 anywhere or 0 throughout. The bounds are checked before the first read,
 * then level 0 is written, and the smaller mip levels are built last because they derive from it.
 * The tiler runs this once per grid cell for images without a mask.
 */
#include "page_assets/image_tile.hpp"

#include "page_assets/mip_chain.hpp"
#include "qx_base/panic.hpp"

namespace qx::core::page_assets {

TileInImage ImageTile::in_image() const { return {x, y, image.width, image.height, image_width, image_height}; }

std::uint64_t pixmap_byte_count(std::uint32_t width, std::uint32_t height, std::uint32_t n) {
    return std::uint64_t{width} * height * n;
}

PixmapTile image_tile_from_pixmap(std::uint32_t x, std::uint32_t y, std::uint32_t w, std::uint32_t h,
                                  std::span<const std::uint8_t> samples, std::uint32_t stride, std::uint32_t n) {
    QX_ASSERT(n == 3 || n == 4, "a pixmap has 3 or 4 bytes per pixel, not {}", n);
    // The sum x + w is taken in 64 bits so that it cannot wrap. A tile past the row's end would
    // otherwise pick up pixels from the start of the next row.
    QX_ASSERT(w > 0 && h > 0 && std::uint64_t{x} + w <= stride, "a {}x{} tile at x {} does not fit rows of {} pixels",
              w, h, x, stride);
    // The last byte read: the end of the tile's bottom row.
    const std::uint64_t end = (std::uint64_t{stride} * (std::uint64_t{y} + h - 1) + x + w) * n;
    // For example, a 4x2 tile at (6, 3) with stride 10 and n = 4 ends at byte (10 · 4 + 6 + 4) · 4
    // = 200.
    QX_ASSERT(end <= samples.size(), "a {}x{} tile at ({}, {}) reaches byte {} of a {}-byte pixmap", w, h, x, y, end,
              samples.size());

    PixmapTile tile{new_image_buffer(mip_level_count(w, h), w, h), false, false};
    const std::span<std::uint8_t> texels = tile.image.bytes.writable();
    bool any_not_opaque = false;
    bool all_clear = true;
    for (std::uint64_t j = 0; j < h; ++j) {
        const std::uint8_t* in = samples.data() + (std::uint64_t{stride} * (y + j) + x) * n;
        std::uint8_t* out = texels.data() + j * w * BYTES_PER_TEXEL;
        for (std::uint64_t i = 0; i < w; ++i, in += n, out += BYTES_PER_TEXEL) {
            out[0] = in[0];
            out[1] = in[1];
            out[2] = in[2];
            out[3] = n == 4 ? in[3] : 255;
            any_not_opaque |= out[3] != 255;
            all_clear &= out[3] == 0;
        }
    }
    if (n == 4) {
        tile.has_transparency = any_not_opaque;
        tile.fully_transparent = all_clear;
    }
    build_mip_chain(tile.image);
    return tile;
}

}  // namespace qx::core::page_assets
