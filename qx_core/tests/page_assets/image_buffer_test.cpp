/*
 * Checks mip chains of four-byte texels kept in one flat byte array: their total length, where a
 * level starts, and what the copy and edge-extension calls write. The copy and extension cases
 * paint texels with colours that tell their position, run one call, then read the result back
 * through an offset computed here, so a row put in the wrong place shows up as a wrong coordinate.
 * Calls that leave their image must panic; panic_message turns that into text and gives an empty
 * string when nothing panicked. The last case covers the texture and sampler settings that go with
 * such a buffer.
 */
#include "page_assets/atlas_image.hpp"
#include "page_assets/image_buffer.hpp"
#include "panic_capture.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>

namespace qx::core::page_assets {
namespace {

using testing::panic_message;
using Texel = std::array<std::uint8_t, 4>;

// Level start plus the row-major texel index times four. For level 1 of a 16 × 8 image, texel (5,
// 2) is at 512 + (2 × 8 + 5) × 4 = 596. y is widened first so that the product cannot wrap at 32
// bits. x must be below the level's width, or the read lands in a later row.
Texel texel_at(const ImageBuffer& image, std::uint32_t level, std::uint32_t x, std::uint32_t y) {
    const std::uint64_t at = image.level_offset(level) + (std::uint64_t{y} * image.level_width(level) + x) * 4;
    return {image.bytes[at], image.bytes[at + 1], image.bytes[at + 2], image.bytes[at + 3]};
}

// Every texel of `level` gets a distinct colour made of its level, column and row.
void paint(ImageBuffer& image, std::uint32_t level) {
    auto bytes = image.bytes.writable();
    for (std::uint32_t y = 0; y < image.level_height(level); ++y) {
        for (std::uint32_t x = 0; x < image.level_width(level); ++x) {
            const std::uint64_t at = image.level_offset(level) + (std::uint64_t{y} * image.level_width(level) + x) * 4;
            // Adding 1 keeps the first column and row apart from the zeros of an unpainted buffer.
            // The cast keeps the low byte, so colours are distinct for up to 256 columns and rows.
            bytes[at] = std::uint8_t(x + 1);
            bytes[at + 1] = std::uint8_t(y + 1);
            bytes[at + 2] = std::uint8_t(level + 1);
            bytes[at + 3] = 0xAB;
        }
    }
}

TEST(ImageBuffer, SizesCountEveryLevelAndNeverReachZero) {
    struct Case {
        std::uint32_t levels, width, height;
        std::uint64_t bytes;
    };
    // Each level halves both sides, rounding down but not below 1: 5 × 3 becomes 2 × 1, then 1 ×
    // 1. The case of 40 levels also reaches level numbers of 32 and more, where a plain shift of a
    // 32-bit side would be undefined.
    const Case cases[] = {
        {3, 5, 3, 72},                 // 4 × (15 + 2 + 1)
        {1, 1, 1, 4},                  // a 1 × 1 atlas is valid
        {1, 0, 7, 28},                 // a zero width still has one column
        {4, 1, 8, 4 * (8 + 4 + 2 + 1)},
        {40, 2, 2, 4 * (4 + 39)},      // levels past the chain's end stay 1 × 1
        {2, 16384, 16384, 4ull * (16384ull * 16384 + 8192ull * 8192)},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(image_buffer_byte_length(c.levels, c.width, c.height), c.bytes)
            << c.levels << " levels of " << c.width << "x" << c.height;
    }
    const ImageBuffer image = new_image_buffer(3, 5, 3);
    EXPECT_EQ(image.bytes.size(), 72u);
    EXPECT_EQ(image.bytes.owners(), 1);
    // The tests below use zero as the sign of an untouched texel, so they depend on new buffers
    // being cleared.
    EXPECT_TRUE(std::all_of(image.bytes.span().begin(), image.bytes.span().end(), [](auto b) { return b == 0; }));
    EXPECT_EQ(image.level_offset(2), 4u * (15 + 2));
    EXPECT_EQ(image.level_width(2), 1u);
}

// (2^32 - 1)² texels still fit in 64 bits, but four bytes for each of them do not. The length must
// stop there, as a wrapped one would give a buffer far too small.
TEST(ImageBuffer, ASizeBeyond64BitsStops) {
    EXPECT_EQ(panic_message([] { (void)image_buffer_byte_length(0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF); }),
              "called `Result::unwrap()` on an `Err` value");
}

TEST(ImageBuffer, CopyImageAtWritesRowsAtTheirPlace) {
    ImageBuffer source = new_image_buffer(1, 4, 2);
    paint(source, 0);
    ImageBuffer atlas = new_image_buffer(1, 8, 4);
    // The 4 × 2 source lands on columns 3 to 6 of rows 1 and 2. The atlas is wider, so each row
    // needs its own destination offset, and the loop below also checks the texels between and
    // around the rows.
    copy_image_at(source, atlas, 3, 1);
    for (std::uint32_t y = 0; y < 4; ++y) {
        for (std::uint32_t x = 0; x < 8; ++x) {
            const bool inside = x >= 3 && x < 7 && y >= 1 && y < 3;
            const Texel expected = inside ? texel_at(source, 0, x - 3, y - 1) : Texel{0, 0, 0, 0};
            EXPECT_EQ(texel_at(atlas, 0, x, y), expected) << x << "," << y;
        }
    }
    // Same widths: one block copy from row y.
    ImageBuffer strip = new_image_buffer(1, 8, 6);
    ImageBuffer wide = new_image_buffer(1, 8, 2);
    paint(wide, 0);
    // Source row 1 must arrive in row 3 + 1 = 4, while row 2, just above the block, stays clear.
    copy_image_at(wide, strip, 0, 3);
    EXPECT_EQ(texel_at(strip, 0, 7, 4), texel_at(wide, 0, 7, 1));
    EXPECT_EQ(texel_at(strip, 0, 7, 2), (Texel{0, 0, 0, 0}));
}

TEST(ImageBuffer, CopyTileLevelMovesOneLevelIntoAnother) {
    ImageBuffer tile = new_image_buffer(3, 4, 4);
    // Only level 1 is painted, so reading from level 0 or 2 by mistake would copy zeros and fail
    // the comparisons.
    paint(tile, 1);
    ImageBuffer atlas = new_image_buffer(2, 16, 8);
    // The position counts texels of the destination level, not of level 0. Columns 5 and 6 and
    // rows 2 and 3 are written, which ends exactly at the bottom edge.
    copy_tile_level(tile, 1, atlas, 1, 5, 2);  // 2 × 2 into the 8 × 4 level
    EXPECT_EQ(texel_at(atlas, 1, 5, 2), texel_at(tile, 1, 0, 0));
    EXPECT_EQ(texel_at(atlas, 1, 6, 3), texel_at(tile, 1, 1, 1));
    EXPECT_EQ(texel_at(atlas, 1, 7, 3), (Texel{0, 0, 0, 0}));
    EXPECT_EQ(texel_at(atlas, 0, 5, 2), (Texel{0, 0, 0, 0}));  // level 0 untouched
}

TEST(ImageBuffer, CopiesOutsideTheirImagesStop) {
    const ImageBuffer tile = new_image_buffer(2, 4, 4);
    struct Case {
        const char* name;
        std::uint32_t source_level, destination_level, x, y;
    };
    // A 4 × 4 tile fits an 8 × 8 atlas up to position 4, so 5 is the first that fails. In the last
    // case 0xFFFFFFFF + 4 would wrap to 3 in 32 bits and pass a bounds check made at that width.
    const Case cases[] = {
        {"past the right edge", 0, 0, 5, 0},
        {"past the bottom", 0, 0, 0, 5},
        {"source level missing", 2, 0, 0, 0},
        {"destination level missing", 0, 1, 0, 0},
        {"coordinates near 2^32", 0, 0, 0xFFFFFFFF, 0},
    };
    for (const Case& c : cases) {
        ImageBuffer atlas = new_image_buffer(1, 8, 8);
        EXPECT_NE(panic_message([&] { copy_tile_level(tile, c.source_level, atlas, c.destination_level, c.x, c.y); }),
                  "")
            << c.name;
    }
}

TEST(ImageBuffer, EdgeExtensionRepeatsTheNearestEdgeTexel) {
    // The worked case: top 1, left 1 around a 2 × 2 rectangle at (1, 1).
    ImageBuffer small = new_image_buffer(1, 4, 4);
    paint(small, 0);
    extend_tile_edges(small, 0, 1, 1, 2, 2, {1, 1, 0, 0});
    EXPECT_EQ(texel_at(small, 0, 0, 0), texel_at(small, 0, 1, 1));
    EXPECT_EQ(texel_at(small, 0, 1, 0), texel_at(small, 0, 1, 1));
    EXPECT_EQ(texel_at(small, 0, 2, 0), texel_at(small, 0, 2, 1));
    EXPECT_EQ(texel_at(small, 0, 0, 1), texel_at(small, 0, 1, 1));
    EXPECT_EQ(texel_at(small, 0, 0, 2), texel_at(small, 0, 1, 2));
    EXPECT_EQ(texel_at(small, 0, 3, 3), (Texel{4, 4, 1, 0xAB}));  // outside the margins

    // Every margin combination on level 1 against clamp-to-edge reads of the untouched rectangle.
    const EdgeMargins margins[] = {{2, 1, 3, 2}, {0, 0, 1, 0}, {0, 3, 0, 0}, {1, 0, 0, 4}, {3, 3, 3, 3}};
    for (const EdgeMargins& m : margins) {
        ImageBuffer atlas = new_image_buffer(2, 32, 32);
        paint(atlas, 1);
        // The reference has its own buffer because expected colours are read after the atlas has
        // been changed.
        ImageBuffer original = new_image_buffer(2, 32, 32);
        std::copy(atlas.bytes.span().begin(), atlas.bytes.span().end(), original.bytes.writable().begin());
        // Level 1 is 16 × 16, and this rectangle leaves room for the largest margin on each side.
        const std::uint32_t x = 4, y = 5, w = 3, h = 2;
        extend_tile_edges(atlas, 1, x, y, w, h, m);
        for (std::uint32_t row = 0; row < 16; ++row) {
            for (std::uint32_t column = 0; column < 16; ++column) {
                // Left and top margins are added to the coordinate instead of taken from x and y,
                // since an unsigned difference would wrap if a margin were larger than the
                // position.
                const bool in_margin = column + m.left >= x && column < x + w + m.right && row + m.top >= y &&
                                       row < y + h + m.bottom;
                // Clamping finds the nearest texel of the rectangle, corners included: with left 2
                // and top 1, texel (2, 4) takes the colour of (4, 5).
                const std::uint32_t cx = std::clamp(column, x, x + w - 1);
                const std::uint32_t cy = std::clamp(row, y, y + h - 1);
                const Texel expected = in_margin ? texel_at(original, 1, cx, cy) : texel_at(original, 1, column, row);
                ASSERT_EQ(texel_at(atlas, 1, column, row), expected)
                    << "margins " << m.left << m.top << m.right << m.bottom << " at " << column << "," << row;
            }
        }
    }
    ImageBuffer edge = new_image_buffer(1, 4, 4);
    // The rectangle starts in column 0, so a left margin of 1 has no column to fill. The next one
    // ends at the last row and column, with no room beyond.
    EXPECT_NE(panic_message([&] { extend_tile_edges(edge, 0, 0, 1, 2, 2, {1, 0, 0, 0}); }), "");
    EXPECT_NE(panic_message([&] { extend_tile_edges(edge, 0, 2, 2, 2, 2, {0, 0, 0, 1}); }), "");
}

TEST(AtlasImage, GlyphAndImageAtlasesCarryTheirTextureAndSampler) {
    const AtlasImage glyphs = glyph_atlas_image(new_image_buffer(1, 300, 40), 2, 5, 96);
    EXPECT_EQ(glyphs.texture.label, "VitrelMsdfTexture");
    EXPECT_EQ(glyphs.texture.mip_level_count, 1u);
    EXPECT_EQ(glyphs.sampler.label, "VitrelMsdfSampler");
    EXPECT_EQ(glyphs.sampler.mag_filter, gpu::FilterMode::Linear);
    EXPECT_EQ(glyphs.sampler.min_filter, gpu::FilterMode::Linear);
    EXPECT_EQ(glyphs.sampler.mipmap_filter, gpu::FilterMode::Nearest);
    EXPECT_EQ(glyphs.pixels.size(), 300u * 40 * 4);
    EXPECT_FALSE(glyphs.mask_words.has_value());
    EXPECT_EQ(glyphs.range_start, 2u);
    EXPECT_EQ(glyphs.range_end, 5u);
    EXPECT_EQ(glyphs.first_index, 96u);

    const std::uint32_t levels = full_mip_level_count(300, 40);
    // The longer side decides: 300, 150, 75, 37, 18, 9, 4, 2, 1 are nine sizes.
    EXPECT_EQ(levels, 9u);  // floor(log2(300)) + 1
    EXPECT_EQ(full_mip_level_count(1, 1), 1u);
    const AtlasImage images =
        image_atlas_image(new_image_buffer(levels, 300, 40), utils::SharedArray<std::uint32_t>::zeroed(1), 0, 1, 0);
    EXPECT_EQ(images.texture.label, "VitrelImageTexture");
    EXPECT_EQ(images.texture.mip_level_count, 9u);
    EXPECT_EQ(images.texture.size.width, 300u);
    EXPECT_EQ(images.texture.usage, gpu::TextureUsage::CopyDst | gpu::TextureUsage::TextureBinding);
    EXPECT_EQ(images.sampler.label, "VitrelImageSampler");
    EXPECT_EQ(images.sampler.mag_filter, gpu::FilterMode::Nearest);
    EXPECT_EQ(images.sampler.min_filter, gpu::FilterMode::Linear);
    EXPECT_EQ(images.sampler.mipmap_filter, gpu::FilterMode::Linear);
    EXPECT_EQ(images.sampler.lod_max_clamp, 32.0f);
    EXPECT_TRUE(images.mask_words.has_value());
}

}  // namespace
}  // namespace qx::core::page_assets
