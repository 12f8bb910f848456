#include "page_assets/packed_mask_tiler.hpp"
#include "page_assets/mask_format.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <vector>

namespace qx::core::page_assets {
namespace {

constexpr std::uint64_t TILER_MIB = 1024 * 1024;

// The tile's window and the fields that place it.
struct Window {
    std::uint32_t tile_x, tile_y, x, y, width, height, bits, levels;
    friend bool operator==(const Window&, const Window&) = default;
};

std::ostream& operator<<(std::ostream& out, const Window& w) {
    return out << "tile (" << w.tile_x << ", " << w.tile_y << ") window " << w.width << "x" << w.height << " at ("
               << w.x << ", " << w.y << ") bits " << w.bits << " levels " << w.levels;
}

std::vector<Window> windows(const TiledImage& image) {
    std::vector<Window> result;
    for (const ImageTile& tile : image.tiles) {
        const TileMask& m = tile.mask;
        result.push_back({tile.x, tile.y, m.x, m.y, m.width, m.height, m.bits, m.levels});
    }
    return result;
}

// Header and level bits within the limit, the window inside the mask, the block of its stated size.
void expect_blocks_fit(const TiledImage& image, std::uint64_t limit) {
    for (const ImageTile& tile : image.tiles) {
        const TileMask& m = tile.mask;
        if (m.bits == 0) {
            EXPECT_TRUE(m.words.empty());
            continue;
        }
        SCOPED_TRACE(::testing::Message() << m.width << "x" << m.height << " at (" << m.x << ", " << m.y << ")");
        EXPECT_LE(MASK_HEADER_WORDS * 32 + mask_level_offset_bits(m.width, m.height, m.bits, m.levels), 8 * limit);
        EXPECT_EQ(m.words.size(), mask_block_words(m.width, m.height, m.bits));
        EXPECT_LE(std::uint64_t{m.x} + m.width, m.source_width);
        EXPECT_LE(std::uint64_t{m.y} + m.height, m.source_height);
        EXPECT_EQ(m.levels, mask_level_count(m.width, m.height));
    }
}

TEST(PackedMaskTiler, MaxMaskSide) {
    struct Case {
        std::uint64_t limit;
        std::uint32_t bits, side;
    };
    const Case cases[] = {
        {16 * TILER_MIB, 1, 7094},   {16 * TILER_MIB, 2, 6050},   {16 * TILER_MIB, 4, 4486},   {16 * TILER_MIB, 8, 3547}, {256 * TILER_MIB, 1, 28377},
        {256 * TILER_MIB, 2, 24200}, {256 * TILER_MIB, 4, 17947}, {256 * TILER_MIB, 8, 14188}, {32, 8, 0},          {0, 1, 0}};
    for (const Case& c : cases) {
        EXPECT_EQ(max_mask_side(c.limit, c.bits), c.side) << c.limit << " bytes, " << c.bits << " bits";
    }
}

TEST(PackedMaskTiler, WindowsOfSoftMasks) {
    const std::vector<std::uint8_t> rgb(100 * 100 * 3, 255);
    // A mask that does not divide the image: one tile, one window of the whole mask.
    std::vector<std::uint8_t> mask(300 * 300, 255);
    mask[299 * 300 + 7] = 40;
    const TiledImage image = tile_image_with_packed_mask(rgb, 100, 100, 3, mask, 300, 300, 8, 1024, 1024, 16 * TILER_MIB);
    EXPECT_EQ(windows(image), (std::vector<Window>{{0, 0, 0, 0, 300, 300, 8, 9}}));
    EXPECT_EQ(image.transparency, 1);
    EXPECT_EQ(image.tiles[0].mask.source_width, 300u);
    EXPECT_EQ(image.tiles[0].mask.source_height, 300u);
    expect_blocks_fit(image, 16 * TILER_MIB);

    // Entirely opaque: the tile stays without mask and the RGB texels keep the image opaque.
    const std::vector<std::uint8_t> opaque(300 * 300, 255);
    const TiledImage plain = tile_image_with_packed_mask(rgb, 100, 100, 3, opaque, 300, 300, 2, 1024, 1024, 16 * TILER_MIB);
    ASSERT_EQ(plain.tiles.size(), 1u);
    EXPECT_EQ(plain.tiles[0].mask.bits, 0u);
    EXPECT_TRUE(plain.tiles[0].mask.words.empty());
    EXPECT_EQ(plain.transparency, 0);

    // Entirely transparent: no tile.
    const std::vector<std::uint8_t> clear(300 * 300, 0);
    EXPECT_TRUE(tile_image_with_packed_mask(rgb, 100, 100, 3, clear, 300, 300, 4, 1024, 1024, 16 * TILER_MIB).tiles.empty());
}

TEST(PackedMaskTiler, TileInsideOneMaskSampleTakesThatSample) {
    // 10 × 1 pixels in tiles of 2 over a 3 × 1 mask: tiles at 0 and 4 span no mask column boundary.
    const std::vector<std::uint8_t> rgb(10 * 3, 255);
    const std::vector<std::uint8_t> mask = {0, 128, 255};
    const TiledImage image = tile_image_with_packed_mask(rgb, 10, 1, 3, mask, 3, 1, 8, 2, 2, 16 * TILER_MIB);
    EXPECT_EQ(windows(image), (std::vector<Window>{{4, 0, 1, 0, 1, 1, 8, 1},  // inside sample 1
                                                   {6, 0, 1, 0, 1, 1, 8, 1},
                                                   {8, 0, 0, 0, 0, 0, 0, 0}}));  // sample 2 is opaque
    EXPECT_EQ(image.tiles[0].mask.words[0], 128u);
}

TEST(PackedMaskTiler, Stencils) {
    // 1000 × 10 one-bit samples: a single grid cell, one white texel with the whole stencil as mask.
    std::vector<std::uint8_t> small(1000 * 10, 255);
    small[5] = 0;
    const std::vector<std::uint8_t> white(3, 255);
    const TiledImage one = tile_image_with_packed_mask(white, 1, 1, 3, small, 1000, 10, 1, 1, 1, 16 * TILER_MIB);
    EXPECT_EQ(windows(one), (std::vector<Window>{{0, 0, 0, 0, 1000, 10, 1, 10}}));
    EXPECT_EQ(one.tiles[0].mask.words[0], ~std::uint32_t{1 << 5});
    expect_blocks_fit(one, 16 * TILER_MIB);

    // 20000 × 20000 one-bit samples at 16 MiB: a grid of 1 × 9 cells, each window all 20000 columns
    // and the rows from floor(k · 20000 / 9) on. One clear sample per row keeps every window masked.
    constexpr std::uint32_t SIDE = 20000;
    std::vector<std::uint8_t> large(std::uint64_t{SIDE} * SIDE, 255);
    for (std::uint64_t row = 0; row < SIDE; ++row) {
        large[row * SIDE + row] = 0;
    }
    const std::vector<std::uint8_t> column(9 * 3, 255);
    const TiledImage grid = tile_image_with_packed_mask(column, 1, 9, 3, large, SIDE, SIDE, 1, 1, 1, 16 * TILER_MIB);
    std::vector<Window> expected;
    for (std::uint32_t k = 0; k < 9; ++k) {
        const std::uint32_t top = k * SIDE / 9;
        expected.push_back({0, k, 0, top, SIDE, (k + 1) * SIDE / 9 - top, 1, 15});
    }
    EXPECT_EQ(windows(grid), expected);
    EXPECT_EQ(grid.image_width, 1u);
    EXPECT_EQ(grid.image_height, 9u);
    EXPECT_EQ(grid.transparency, 1);
    expect_blocks_fit(grid, 16 * TILER_MIB);
}

TEST(PackedMaskTiler, EveryBlockFitsTheByteLimit) {
    std::mt19937 random(77);
    std::uniform_int_distribution<int> byte(0, 255);
    struct Case {
        std::uint32_t width, height, mask_width, mask_height, tile;
        std::uint64_t limit;
    };
    const Case cases[] = {{37, 23, 500, 300, 16, 4096},   {40, 40, 1000, 7, 64, 4096},  {5, 60, 7, 1000, 8, 20000},
                          {64, 64, 333, 333, 1024, 2048}, {3, 200, 1500, 901, 1, 9000}, {1, 1, 2000, 3, 1, 1024}};
    for (const Case& c : cases) {
        std::vector<std::uint8_t> mask(std::uint64_t{c.mask_width} * c.mask_height);
        for (std::uint8_t& sample : mask) {
            sample = std::uint8_t(byte(random));
        }
        const std::vector<std::uint8_t> rgb(std::uint64_t{c.width} * c.height * 3, 255);
        for (const std::uint32_t bits : {1u, 2u, 4u, 8u}) {
            SCOPED_TRACE(::testing::Message() << c.mask_width << "x" << c.mask_height << " mask, " << bits << " bits, "
                                            << c.limit << " bytes");
            const TiledImage image = tile_image_with_packed_mask(rgb, c.width, c.height, 3, mask, c.mask_width,
                                                                 c.mask_height, bits, c.tile, c.tile, c.limit);
            expect_blocks_fit(image, c.limit);
            // Random samples leave every tile masked, and the tiles cover the image without gaps.
            std::uint64_t area = 0;
            for (const ImageTile& tile : image.tiles) {
                EXPECT_EQ(tile.mask.bits, bits);
                area += std::uint64_t{tile.image.width} * tile.image.height;
            }
            EXPECT_EQ(area, std::uint64_t{c.width} * c.height);
        }
    }
}

}  // namespace
}  // namespace qx::core::page_assets
