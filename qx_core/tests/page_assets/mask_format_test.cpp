/*
 * Checks the packed mask format in its parts: the bit layout and sums of the levels, the header
 * that maps atlas coordinates onto a mask window, buffer sizes and limits, and the shader include
 * text. Blocks from pack_mask_block are compared with hand-written words or, for random input,
 * read back through read_sample. Header tests fill a TileMask by hand, size a buffer with
 * mask_entry_words, let write_mask_header fill it and read the floats back by bit_cast. Calls that
 * must stop run inside panic_message, beside one that just fits and must pass.
 */
#include "gpu_assets/vertex.hpp"
#include "page_assets/mask_block.hpp"
#include "page_assets/mask_format.hpp"
#include "page_assets/mask_format_glsl.hpp"
#include "page_assets/mask_header.hpp"
#include "panic_capture.hpp"

#include <gtest/gtest.h>

#include <bit>
#include <fstream>
#include <random>
#include <sstream>
#include <vector>

namespace qx::core::page_assets {
namespace {

using testing::panic_message;

// Reads sample (x, y) of `level` straight from the bit layout: levels back to back, each padded to
// 8 bits, samples row-major, bit n of the stream in bit n % 32 of word n / 32.
std::uint32_t read_sample(const utils::SharedArray<std::uint32_t>& block, std::uint32_t width,
                          std::uint32_t height, std::uint32_t base_bits, std::uint32_t level, std::uint32_t x,
                          std::uint32_t y) {
    const std::uint32_t bits = mask_level_bits(base_bits, level);
    // Only levels are padded, not rows. A sample's width divides 8 and each level starts on a
    // whole byte, so no sample straddles two words and a single read is enough.
    const std::uint64_t bit = mask_level_offset_bits(width, height, base_bits, level) +
                              (std::uint64_t{y} * mask_level_side(width, level) + x) * bits;
    return (block[bit / 32] >> (bit % 32)) & ((1u << bits) - 1);
}

TEST(MaskFormat, BitsAndMaximumsPerLevel) {
    // Rows: base depth 1, 2, 4, 8; columns: levels 0, 1, 2, 3, 4.
    const std::uint32_t bits[4][5] = {{1, 4, 8, 8, 8}, {2, 4, 8, 8, 8}, {4, 8, 8, 8, 8}, {8, 8, 8, 8, 8}};
    // The maximum grows fourfold per level while the sum still fits 8 bits, then stays: a 1-bit
    // base goes 1, 4, 16, 64, and since 256 would not fit, level 4 keeps 64. An 8-bit base has no
    // room to sum at all.
    const std::uint32_t maximums[4][5] = {
        {1, 4, 16, 64, 64}, {3, 12, 48, 192, 192}, {15, 60, 240, 240, 240}, {255, 255, 255, 255, 255}};
    const std::uint32_t depths[4] = {1, 2, 4, 8};
    for (int row = 0; row < 4; ++row) {
        for (std::uint32_t level = 0; level < 5; ++level) {
            EXPECT_EQ(mask_level_bits(depths[row], level), bits[row][level]) << depths[row] << " bits, level " << level;
            EXPECT_EQ(mask_level_max_value(depths[row], level), maximums[row][level])
                << depths[row] << " bits, level " << level;
        }
        EXPECT_EQ(mask_level_bits(depths[row], 31), 8u);
        EXPECT_EQ(mask_level_max_value(depths[row], 31), maximums[row][4]);
    }
    // The longer side sets the count, halved with truncation down to 1: 5 × 1 goes 5, 2, 1 and has
    // 3 levels.
    EXPECT_EQ(mask_level_count(1, 1), 1u);
    EXPECT_EQ(mask_level_count(3, 3), 2u);
    EXPECT_EQ(mask_level_count(5, 1), 3u);
    EXPECT_EQ(mask_level_count(1, 4096), 13u);
}

struct BlockCase {
    const char* name;
    std::uint32_t width, height, base_bits;
    std::vector<std::uint8_t> samples;
    std::vector<std::uint32_t> words;  // the whole block
};

TEST(MaskFormat, BlockLayouts) {
    // When one side is 1 there are only pairs to sum, so they are doubled to keep the scale of
    // four samples. The 5 × 1 row quantizes to 3, 2, 1, 0, 3; level 1 holds (3 + 2) · 2 = 10 and
    // (1 + 0) · 2 = 2, level 2 holds (10 + 2) · 2 = 24. Level 0 takes 10 bits, so level 1 starts
    // at bit 16.
    const BlockCase cases[] = {
        {"1x1: one sample in the low bits of one word", 1, 1, 1, {255}, {1}},
        {"1-bit 3x3: level 0 padded to 16 bits, level 1 counts the top-left 2x2",
         3, 3, 1,
         {255, 0, 255,  //
          255, 255, 255,
          0, 255, 255},
         {0b1'1011'1101u | 3u << 16}},
        {"1-bit 4x4 all covered: levels of 4 and 16", 4, 4, 1, std::vector<std::uint8_t>(16, 255),
         {0xFFFFu | 0x4444u << 16, 16u}},
        {"2-bit 5x1: pairs (0, 1) and (2, 3) doubled, sample 4 only at level 0",
         5, 1, 2,
         {255, 170, 85, 0, 255},
         {3u | 2u << 2 | 1u << 4 | 0u << 6 | 3u << 8 | 10u << 16 | 2u << 20 | 24u << 24}},
        {"8-bit: truncated means", 2, 2, 8, {10, 20, 30, 41}, {10u | 20u << 8 | 30u << 16 | 41u << 24, 25u}},
        {"1-bit: only 255 counts as covered", 2, 1, 1, {254, 255}, {0b10u | 2u << 8}},
        {"4-bit: s / 17", 2, 1, 4, {16, 255}, {0u | 15u << 4 | 30u << 8}},
    };
    for (const BlockCase& c : cases) {
        const auto block = pack_mask_block(c.samples, c.width, c.width, c.height, c.base_bits);
        ASSERT_EQ(block.size(), mask_block_words(c.width, c.height, c.base_bits)) << c.name;
        EXPECT_EQ(std::vector<std::uint32_t>(block.span().begin(), block.span().end()), c.words) << c.name;
    }
    // Windows that do not fit their samples, or depths the format does not have, stop.
    const std::vector<std::uint8_t> five(5);
    // The last row needs `width` samples, not a whole stride: 3 + 3 = 6 exceeds the five samples,
    // while the final call needs 3 + 2 = 5 and passes.
    EXPECT_NE(panic_message([&] { (void)pack_mask_block(five, 3, 3, 2, 1); }), "");
    // 2 · 2^63 wraps to 0 in 64 bits, so an extent computed without an overflow check would come
    // out as 2 and seem to fit.
    EXPECT_NE(panic_message([&] { (void)pack_mask_block(five, 1ull << 63, 2, 3, 1); }), "");
    EXPECT_NE(panic_message([&] { (void)pack_mask_block(five, 2, 2, 2, 3); }), "");
    EXPECT_EQ(panic_message([&] { (void)pack_mask_block(five, 3, 2, 2, 1); }), "");
}

TEST(MaskFormat, OneBitSumsCountCoveredSamplesAndNoLevelExceedsItsMaximum) {
    std::mt19937 random(99);
    for (int round = 0; round < 60; ++round) {
        const std::uint32_t base_bits = 1u << (random() % 4);
        const std::uint32_t width = 1 + random() % 40;
        const std::uint32_t height = 1 + random() % 40;
        const std::uint32_t stride = width + random() % 3;
        std::vector<std::uint8_t> samples(std::uint64_t{stride} * height);
        for (auto& sample : samples) {
            // A plain random byte is 255 only once in 256 draws, which would leave 1-bit masks
            // almost empty.
            sample = random() % 2 ? 255 : std::uint8_t(random());
        }
        const auto block = pack_mask_block(samples, stride, width, height, base_bits);
        for (std::uint32_t level = 0; level < mask_level_count(width, height); ++level) {
            const std::uint32_t lw = mask_level_side(width, level);
            const std::uint32_t lh = mask_level_side(height, level);
            for (std::uint32_t y = 0; y < lh; ++y) {
                for (std::uint32_t x = 0; x < lw; ++x) {
                    const std::uint32_t value = read_sample(block, width, height, base_bits, level, x, y);
                    ASSERT_LE(value, mask_level_max_value(base_bits, level));
                    // While both sides keep halving, a 1-bit sum counts the covered samples of its box.
                    const std::uint32_t box = 1u << level;
                    // Once a side is stuck at 1 the pairs are doubled, and above mask_sum_levels
                    // the values no longer grow, so neither is a count. While the shifted side is
                    // not zero it equals the level's side, which keeps each box inside the
                    // samples: width 5 at level 1 has two boxes over columns 0 to 3, and column 4
                    // is left out.
                    if (base_bits == 1 && level <= mask_sum_levels(1) && (width >> level) > 0 &&
                        (height >> level) > 0) {
                        std::uint32_t covered = 0;
                        for (std::uint32_t sy = y * box; sy < (y + 1) * box; ++sy) {
                            for (std::uint32_t sx = x * box; sx < (x + 1) * box; ++sx) {
                                covered += samples[sy * stride + sx] == 255;
                            }
                        }
                        ASSERT_EQ(value, covered) << width << "x" << height << " level " << level;
                    }
                }
            }
        }
    }
}

TEST(MaskFormat, HeaderMapsAtlasCoordinatesOntoTheWindow) {
    TileMask mask;
    // The block is one word for 3 × 3 samples although the fields below say 300 × 300. The header
    // takes the fields as they are, and the entry is 8 header words plus the words carried.
    mask.words = pack_mask_block(std::vector<std::uint8_t>(9, 255), 3, 3, 3, 1);
    mask.levels = 2;
    mask.width = 300;
    mask.height = 300;
    mask.bits = 1;
    mask.source_width = 300;
    mask.source_height = 300;
    const TileInImage tile{0, 0, 100, 100, 100, 100};
    const TileInAtlas placement{4, 4, false, 512, 512};
    auto buffer = new_mask_buffer(mask_entry_words(mask));
    write_mask_header(mask, tile, placement, buffer.writable(), 0);
    EXPECT_EQ(buffer[0], 2u);
    EXPECT_EQ(buffer[1], 300u);
    EXPECT_EQ(buffer[3], 1u);
    // Atlas coordinate u is texel 512 · u, and the tile starts at texel 4 and is 100 wide, so q =
    // (512 · u − 4) / 100 = 5.12 · u − 0.04.
    EXPECT_EQ(std::bit_cast<float>(buffer[4]), 5.12f);
    EXPECT_EQ(std::bit_cast<float>(buffer[5]), 5.12f);
    EXPECT_EQ(std::bit_cast<float>(buffer[6]), -0.04f);
    EXPECT_EQ(std::bit_cast<float>(buffer[7]), -0.04f);
    EXPECT_EQ(buffer[8], mask.words[0]);
    EXPECT_NEAR(4.0f / 512 * 5.12f - 0.04f, 0.0f, 1e-6f);
    EXPECT_NEAR(104.0f / 512 * 5.12f - 0.04f, 1.0f, 1e-6f);
}

// For tiles placed either way, the header turns the atlas coordinate of an image point into
// q = ((X - image_width · mask_x / source_width) / tw, (Y - ...) / th), after the reader's swap.
TEST(MaskFormat, HeaderAgreesWithTheWindowFormulaBothWays) {
    TileMask mask;
    mask.words = utils::SharedArray<std::uint32_t>::zeroed(3);
    mask.levels = 5;
    mask.width = 24;
    mask.height = 18;
    mask.bits = 2;
    mask.x = 7;
    mask.y = 11;
    mask.source_width = 64;
    mask.source_height = 48;
    // The window starts at image pixel (160 · 7 / 64, 120 · 11 / 48) = (17.5, 27.5), so the tile's
    // corner has q = (22.5 / 20, 2.5 / 50) = (1.125, 0.05). The unit of q is the tile's size, not
    // the window's.
    const TileInImage tile{40, 30, 20, 50, 160, 120};
    for (const bool transposed : {false, true}) {
        const TileInAtlas placement{100, 200, transposed, 256, 512};
        auto buffer = new_mask_buffer(3 + mask_entry_words(mask));
        write_mask_header(mask, tile, placement, buffer.writable(), 3);
        EXPECT_EQ(buffer[3 + 3], 2u | (transposed ? MASK_TRANSPOSED_BIT : 0u));
        const auto word = [&](int i) { return std::bit_cast<float>(buffer[3 + i]); };
        for (const auto& [column, row] : {std::pair{0.0, 0.0}, std::pair{20.0, 50.0}, std::pair{5.5, 31.25}}) {
            // The tile's pixel (column, row) lies at atlas texel (column, row), or (row, column) turned.
            const double ax = placement.x + (transposed ? row : column);
            const double ay = placement.y + (transposed ? column : row);
            double qu = ax / placement.atlas_width * word(4) + word(6);
            double qv = ay / placement.atlas_height * word(5) + word(7);
            // In a turned tile the atlas's horizontal axis runs along the tile's rows, so words 4
            // and 6 yield the vertical coordinate until the swap.
            if (transposed) {
                std::swap(qu, qv);
            }
            const double x = tile.x + column;
            const double y = tile.y + row;
            EXPECT_NEAR(qu, (x - 160.0 * 7 / 64) / tile.width, 1e-5) << transposed;
            EXPECT_NEAR(qv, (y - 120.0 * 11 / 48) / tile.height, 1e-5) << transposed;
        }
    }
}

TEST(MaskFormat, MaskBufferEntries) {
    TileMask masked;
    masked.words = utils::SharedArray<std::uint32_t>::zeroed(5);
    masked.bits = 4;
    TileMask unmasked;
    EXPECT_EQ(mask_entry_words(masked), 13u);
    EXPECT_EQ(mask_entry_words(unmasked), 0u);
    EXPECT_EQ(new_mask_buffer(0).size(), 1u);

    // A tile without mask writes nothing; an entry that does not fit stops.
    auto buffer = new_mask_buffer(20);
    write_mask_header(unmasked, {}, {}, buffer.writable(), 0);
    EXPECT_EQ(buffer[0], 0u);
    // The entry takes 13 words: from 8 it ends at 21, past the 20 available, and from 7 it ends
    // exactly at 20. Offset 21 already lies beyond the end, where an unsigned `size - offset`
    // would wrap.
    EXPECT_NE(panic_message([&] { write_mask_header(masked, {0, 0, 1, 1, 1, 1}, {}, buffer.writable(), 8); }), "");
    EXPECT_NE(panic_message([&] { write_mask_header(masked, {0, 0, 1, 1, 1, 1}, {}, buffer.writable(), 21); }), "");
    EXPECT_EQ(panic_message([&] { write_mask_header(masked, {0, 0, 1, 1, 1, 1}, {}, buffer.writable(), 7); }), "");

    // Entries within a byte limit: the first always, the rest while they fit.
    struct Case {
        std::uint64_t used, entry, limit_bytes;
        bool fits;
    };
    // `used` and `entry` count words but the limit counts bytes, so 64 bytes hold 16 words: 8 + 8
    // fits and 9 + 8 does not. With 20 words used, an unsigned 16 − 20 would wrap.
    const Case cases[] = {{0, 1000, 64, true}, {8, 8, 64, true}, {9, 8, 64, false}, {16, 1, 64, false},
                          {20, 1, 64, false}};
    for (const Case& c : cases) {
        EXPECT_EQ(mask_entry_fits(c.used, c.entry, c.limit_bytes), c.fits) << c.used << " + " << c.entry;
    }
    EXPECT_EQ(gpu_assets::NO_MASK_INDEX, 0xFFFFFFFFu);
}

TEST(MaskFormat, ShaderIncludeIsGeneratedFromTheseRules) {
    const std::string path = std::string(QX_SOURCE_DIR) + "/" + std::string(MASK_FORMAT_GLSL_PATH);
    std::ifstream file(path);
    std::stringstream committed;
    committed << file.rdbuf();
    const std::string generated = mask_format_glsl();
    // An include that cannot be opened leaves `committed` empty and so fails here too.
    if (committed.str() != generated) {
        const std::string fresh = std::string(QX_BINARY_DIR) + "/mask_buffer_format.glsl";
        // The temporary stream closes at the end of this statement, so the text is written out
        // before FAIL leaves the test.
        std::ofstream(fresh) << generated;
        FAIL() << path << " differs from the C++ mask format; the generated text is in " << fresh;
    }
    EXPECT_NE(generated.find("#define_import_path vitrel_render::mask_buffer_format"), std::string::npos);
}

}  // namespace
}  // namespace qx::core::page_assets
