/*
 * Cuts an RGB or RGBA pixmap into a grid of tiles and collects those that have something visible.
 * Both entry points check the input sizes, put the image size into the result, then turn each grid
 * rectangle into a mip-mapped tile and pass it to one shared step that keeps or drops it. They
 * differ in how the texels arise: copied as they are, or multiplied by a soft mask. The masked
 * path indexes image and mask without further bounds checks, so it relies on the checks made up
 * front.
 */
#include "page_assets/image_tiler.hpp"

#include "page_assets/mip_chain.hpp"
#include "qx_base/panic.hpp"

#include <algorithm>

namespace qx::core::page_assets {
namespace {

struct TileArea {
    std::uint32_t x;
    std::uint32_t y;
    std::uint32_t w;
    std::uint32_t h;
};

void check_image(std::span<const std::uint8_t> samples, std::uint32_t width, std::uint32_t height, std::uint32_t n,
                 std::uint32_t max_tile_width, std::uint32_t max_tile_height) {
    QX_ASSERT(n == 3 || n == 4, "a pixmap has 3 or 4 bytes per pixel, not {}", n);
    QX_ASSERT(width > 0 && height > 0 && max_tile_width > 0 && max_tile_height > 0,
              "cannot tile a {}x{} image into tiles of at most {}x{}", width, height, max_tile_width, max_tile_height);
    // A longer array is refused as well as a shorter one, since either way the sizes or n disagree
    // with the data.
    QX_ASSERT(samples.size() == pixmap_byte_count(width, height, n), "Expected pixmap to have {} bytes, got {} instead",
              pixmap_byte_count(width, height, n), samples.size());
}

// Calls `make(rect)` for every tile of the grid, by columns.
template <class Make>
void for_each_tile(std::uint32_t width, std::uint32_t height, std::uint32_t max_tile_width,
                   std::uint32_t max_tile_height, Make&& make) {
    // The last column and row shrink to what is left, so x and y land exactly on width and height:
    // a width of 1000 with a limit of 400 gives columns of 400, 400 and 200.
    for (std::uint32_t x = 0; x < width;) {
        const std::uint32_t w = std::min(max_tile_width, width - x);
        for (std::uint32_t y = 0; y < height;) {
            const std::uint32_t h = std::min(max_tile_height, height - y);
            make(TileArea{x, y, w, h});
            y += h;
        }
        x += w;
    }
}

// Takes over the tile's buffer. A clear tile returns before the transparency flag is touched, so
// an image whose kept tiles are all opaque reports 0 even if other parts of it were clear.
void keep_tile(TiledImage& result, PixmapTile&& tile, const TileArea& rect) {
    if (tile.fully_transparent) {
        return;
    }
    result.transparency |= tile.has_transparency ? 1 : 0;
    // The empty first member is a mask with bits 0, which means no mask: any coverage is already
    // in the texels.
    result.tiles.push_back(
        ImageTile{{}, std::move(tile.image), rect.x, rect.y, result.image_width, result.image_height});
}

// The tile `rect` with the mask multiplied in (nearest mask sample, sx × sy pixels per sample).
PixmapTile masked_tile(std::span<const std::uint8_t> samples, std::uint32_t width, std::uint32_t n,
                       std::span<const std::uint8_t> mask, std::uint32_t mask_width, std::uint32_t sx, std::uint32_t sy,
                       const TileArea& rect) {
    PixmapTile tile{new_image_buffer(mip_level_count(rect.w, rect.h), rect.w, rect.h), false, false};
    const std::span<std::uint8_t> texels = tile.image.bytes.writable();
    bool any_not_opaque = false;
    bool all_clear = true;
    for (std::uint64_t j = 0; j < rect.h; ++j) {
        // Row and column count from the image's origin, not the tile's, so a tile that starts in
        // the middle of a mask sample still reads the right one.
        const std::uint64_t row = rect.y + j;
        // Dividing first rounds down to a whole mask row. With sy = 2 and a mask 3 samples wide,
        // image row 5 uses mask row 2, which starts at sample 6.
        const std::uint64_t mask_row = row / sy * mask_width;
        for (std::uint64_t i = 0; i < rect.w; ++i) {
            const std::uint64_t column = rect.x + i;
            const std::uint8_t m = mask[mask_row + column / sx];
            const std::uint8_t* in = samples.data() + (row * width + column) * n;
            std::uint8_t* out = texels.data() + (j * rect.w + i) * BYTES_PER_TEXEL;
            // Colour is scaled along with alpha to keep the texel premultiplied. For c = 200 and m
            // = 128 the result is 100.
            out[0] = multiply_coverage(in[0], m);
            out[1] = multiply_coverage(in[1], m);
            out[2] = multiply_coverage(in[2], m);
            out[3] = n == 4 ? multiply_coverage(in[3], m) : m;
            any_not_opaque |= out[3] != 255;
            all_clear &= out[3] == 0;
        }
    }
    // Unlike the unmasked path, the flags are set for n = 3 too, because the mask gives RGB pixels
    // an alpha.
    tile.has_transparency = any_not_opaque;
    tile.fully_transparent = all_clear;
    build_mip_chain(tile.image);
    return tile;
}

}  // namespace

TiledImage tile_image_without_mask(std::span<const std::uint8_t> samples, std::uint32_t width, std::uint32_t height,
                                   std::uint32_t n, std::uint32_t max_tile_width, std::uint32_t max_tile_height) {
    check_image(samples, width, height, n, max_tile_width, max_tile_height);
    // The size has to be in place before the first tile, since it is copied from here into each
    // kept tile.
    TiledImage result{{}, width, height, 0, {}};
    for_each_tile(width, height, max_tile_width, max_tile_height, [&](const TileArea& rect) {
        // Rows are unpadded, so the image width is also the stride.
        keep_tile(result, image_tile_from_pixmap(rect.x, rect.y, rect.w, rect.h, samples, width, n), rect);
    });
    return result;
}

TiledImage tile_image_with_mask(std::span<const std::uint8_t> samples, std::uint32_t width, std::uint32_t height,
                                std::uint32_t n, std::span<const std::uint8_t> mask_samples,
                                std::uint32_t mask_source_width, std::uint32_t mask_source_height,
                                std::uint32_t max_tile_width, std::uint32_t max_tile_height) {
    check_image(samples, width, height, n, max_tile_width, max_tile_height);
    // Whole factors keep column / sx and row / sy inside the mask for every pixel of the image.
    QX_ASSERT(mask_source_width > 0 && mask_source_height > 0 && width % mask_source_width == 0 &&
                  height % mask_source_height == 0,
              "a {}x{} mask does not divide a {}x{} image", mask_source_width, mask_source_height, width, height);
    QX_ASSERT(mask_samples.size() == std::uint64_t{mask_source_width} * mask_source_height,
              "Expected mask to have {} samples, got {} instead", std::uint64_t{mask_source_width} * mask_source_height,
              mask_samples.size());
    const std::uint32_t sx = width / mask_source_width;
    const std::uint32_t sy = height / mask_source_height;
    TiledImage result{{}, width, height, 0, {}};
    for_each_tile(width, height, max_tile_width, max_tile_height, [&](const TileArea& rect) {
        keep_tile(result, masked_tile(samples, width, n, mask_samples, mask_source_width, sx, sy, rect), rect);
    });
    return result;
}

}  // namespace qx::core::page_assets
