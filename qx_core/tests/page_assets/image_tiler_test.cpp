/*
 * Feeds sample arrays to the tiler and checks the tiles it returns: rectangles, mip levels, texels
 * and one transparency flag for the whole image. RGB or RGBA samples become four-byte texels, a
 * mask is multiplied in if given, and tiles left wholly clear are dropped. Both the flag and the
 * tile list therefore depend on alpha after masking. The sample count must match width × height ×
 * channels, or the call panics.
 */
#include "page_assets/image_tiler.hpp"
#include "panic_capture.hpp"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdint>
#include <tuple>
#include <vector>

namespace qx::core::page_assets {
namespace {

using testing::panic_message;
using Rect = std::tuple<std::uint32_t, std::uint32_t, std::uint32_t, std::uint32_t>;
using Texel = std::array<std::uint8_t, 4>;

// Plain tuples let one comparison cover position, size and order of the tiles.
std::vector<Rect> tile_rects(const TiledImage& image) {
    std::vector<Rect> rects;
    for (const ImageTile& tile : image.tiles) {
        rects.emplace_back(tile.x, tile.y, tile.image.width, tile.image.height);
    }
    return rects;
}

// Reads the base level only, which starts at byte 0 and has the image's own width.
Texel texel_at(const ImageBuffer& image, std::uint32_t x, std::uint32_t y) {
    const std::uint64_t at = (std::uint64_t{y} * image.width + x) * BYTES_PER_TEXEL;
    return {image.bytes[at], image.bytes[at + 1], image.bytes[at + 2], image.bytes[at + 3]};
}

TEST(ImageTiler, TilesRunByColumns) {
    const std::vector<std::uint8_t> rgb(std::uint64_t{2500} * 1500 * 3, 90);
    const TiledImage image = tile_image_without_mask(rgb, 2500, 1500, 3, 1024, 1024);
    // y runs to the bottom before x moves on. The last column is 2500 - 2 × 1024 = 452 wide and
    // the lower row 1500 - 1024 = 476 high.
    EXPECT_EQ(tile_rects(image), (std::vector<Rect>{{0, 0, 1024, 1024},
                                                    {0, 1024, 1024, 476},
                                                    {1024, 0, 1024, 1024},
                                                    {1024, 1024, 1024, 476},
                                                    {2048, 0, 452, 1024},
                                                    {2048, 1024, 452, 476}}));
    EXPECT_EQ(image.transparency, 0) << "RGB texels are opaque";
    // A tile with a side of 1024 has 11 levels. The corner tile goes 476, 238, 119, 59, 29, 14, 7,
    // 3, 1, which makes 9.
    for (const ImageTile& tile : image.tiles) {
        EXPECT_EQ(tile.mask.bits, 0u);
        EXPECT_EQ(tile.image_width, 2500u);
        EXPECT_EQ(tile.image_height, 1500u);
        // Down to 1 × 1: floor(log2(max(w, h))) + 1.
        EXPECT_EQ(tile.image.mip_level_count, tile.image.width == 452 && tile.image.height == 476 ? 9u : 11u);
        EXPECT_EQ(texel_at(tile.image, tile.image.width - 1, 0), (Texel{90, 90, 90, 255}));
    }
}

TEST(ImageTiler, AlphaDecidesTransparencyAndDropsClearTiles) {
    // A 4 × 2 RGBA image in 2 × 2 tiles: the left tile is clear, the right one has one alpha of 128.
    std::vector<std::uint8_t> rgba(4 * 2 * 4, 0);
    for (std::uint32_t y = 0; y < 2; ++y) {
        for (std::uint32_t x = 2; x < 4; ++x) {
            // Only alpha is set and the colours stay zero, so the right tile is kept for its alpha
            // alone. Its single 128 is enough to make the image transparent.
            rgba[(y * 4 + x) * 4 + 3] = (x == 3 && y == 1) ? 128 : 255;
        }
    }
    const TiledImage image = tile_image_without_mask(rgba, 4, 2, 4, 2, 2);
    EXPECT_EQ(tile_rects(image), (std::vector<Rect>{{2, 0, 2, 2}}));
    EXPECT_EQ(image.transparency, 1);

    const std::vector<std::uint8_t> clear(std::uint64_t{300} * 200 * 4, 0);
    const TiledImage none = tile_image_without_mask(clear, 300, 200, 4, 64, 64);
    EXPECT_TRUE(none.tiles.empty());
    // With no tile left there is nothing to blend, so the flag is 0 even though the samples were
    // clear.
    EXPECT_EQ(none.transparency, 0);
}

TEST(ImageTiler, MaskIsMultipliedIn) {
    // 200 × 100 white RGB, a 100 × 50 mask: sample (3, 2) of 128 covers pixels 6-7 × 4-5.
    const std::vector<std::uint8_t> rgb(std::uint64_t{200} * 100 * 3, 255);
    std::vector<std::uint8_t> mask(100 * 50, 255);
    mask[2 * 100 + 3] = 128;
    // The mask has half the image's size, so pixel (x, y) takes sample (x / 2, y / 2), rounded
    // down.
    const TiledImage image = tile_image_with_mask(rgb, 200, 100, 3, mask, 100, 50, 1024, 1024);
    ASSERT_EQ(tile_rects(image), (std::vector<Rect>{{0, 0, 200, 100}}));
    EXPECT_EQ(image.transparency, 1);
    const ImageBuffer& tile = image.tiles[0].image;
    for (const auto& [x, y] : {std::pair{6u, 4u}, {7u, 4u}, {6u, 5u}, {7u, 5u}}) {
        EXPECT_EQ(texel_at(tile, x, y), (Texel{128, 128, 128, 128})) << x << ", " << y;
    }
    // These pixels touch the dimmed block on its four sides. They must stay fully white, which
    // rules out smoothing between mask samples.
    for (const auto& [x, y] : {std::pair{5u, 4u}, {8u, 5u}, {6u, 3u}, {7u, 6u}}) {
        EXPECT_EQ(texel_at(tile, x, y), (Texel{255, 255, 255, 255})) << x << ", " << y;
    }

    // An RGBA image keeps its premultiplied alpha, scaled by the mask too.
    const std::vector<std::uint8_t> rgba = {100, 50, 0, 200, 255, 255, 255, 255};
    // One mask sample covers both pixels. 100 × 128 / 255 = 50.2 gives 50, and 50, 0 and 200 give
    // 25, 0 and 100.
    const TiledImage half = tile_image_with_mask(rgba, 2, 1, 4, std::vector<std::uint8_t>{128}, 1, 1, 8, 8);
    ASSERT_EQ(half.tiles.size(), 1u);
    EXPECT_EQ(texel_at(half.tiles[0].image, 0, 0), (Texel{50, 25, 0, 100}));
    EXPECT_EQ(texel_at(half.tiles[0].image, 1, 0), (Texel{128, 128, 128, 128}));

    const std::vector<std::uint8_t> zero_mask(100 * 50, 0);
    const TiledImage dropped = tile_image_with_mask(rgb, 200, 100, 3, zero_mask, 100, 50, 64, 64);
    EXPECT_TRUE(dropped.tiles.empty());
    EXPECT_EQ(dropped.transparency, 0);
}

TEST(ImageTiler, CoverageProductRoundsExactly) {
    for (std::uint32_t c = 0; c < 256; ++c) {
        for (std::uint32_t m = 0; m < 256; ++m) {
            // No quotient falls halfway between two integers, because 255 is odd, so the rounding
            // has one right answer for all 65,536 pairs.
            const auto expected = static_cast<std::uint32_t>(std::lround(c * m / 255.0));
            ASSERT_EQ(multiply_coverage(std::uint8_t(c), std::uint8_t(m)), expected) << c << " * " << m;
        }
    }
}

TEST(ImageTiler, SampleCountMismatchStopsBeforeReading) {
    // One byte short of 10 × 10 × 3. The message must name both counts, which shows that the
    // length check stopped the call.
    const std::vector<std::uint8_t> short_rgb(10 * 10 * 3 - 1, 0);
    EXPECT_NE(panic_message([&] {
                  tile_image_without_mask(short_rgb, 10, 10, 3, 4, 4);
              }).find("Expected pixmap to have 300 bytes, got 299 instead"),
              std::string::npos);
}

}  // namespace
}  // namespace qx::core::page_assets
