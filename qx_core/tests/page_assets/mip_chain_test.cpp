/*
 * Checks that each mip level is the truncated box mean of the level below, with an odd last row or
 * column dropped. Small images go through image_tile_from_pixmap and are compared with texels
 * written by hand. Larger random ones are copied into an ImageBuffer, reduced in place by
 * build_mip_chain and compared with naive_chain, a slow reference that works on plain vectors.
 * Both read the result through level_texel, which takes a texel index within a level.
 */
#include "page_assets/mip_chain.hpp"
#include "page_assets/image_tile.hpp"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <cstring>
#include <random>
#include <vector>

namespace qx::core::page_assets {
namespace {

using Texel = std::array<std::uint8_t, 4>;

Texel level_texel(const ImageBuffer& image, std::uint32_t level, std::uint64_t index) {
    const std::uint64_t at = image.level_offset(level) + index * BYTES_PER_TEXEL;
    return {image.bytes[at], image.bytes[at + 1], image.bytes[at + 2], image.bytes[at + 3]};
}

TEST(MipChain, SmallImages) {
    struct Case {
        std::uint32_t width, height;
        std::vector<std::uint8_t> rgba;
        // An empty inner list still counts as a level but compares no texels, as for level 0 of
        // the 3 × 3 case.
        std::vector<std::vector<Texel>> levels;  // every level's texels in storage order
    };
    const Case cases[] = {
        {1, 1, {10, 20, 30, 40}, {{{10, 20, 30, 40}}}},
        // The level-1 texel is the truncated mean of texels 0 and 1; texel 2 does not reach it.
        {3,
         1,
         {1, 2, 3, 255, 4, 6, 8, 254, 200, 200, 200, 200},
         {{{1, 2, 3, 255}, {4, 6, 8, 254}, {200, 200, 200, 200}}, {{2, 4, 5, 254}}}},
        {1, 2, {0, 0, 0, 0, 255, 255, 255, 3}, {{{0, 0, 0, 0}, {255, 255, 255, 3}}, {{127, 127, 127, 1}}}},
        // 3 × 3: the box of the top-left four texels; the last row and column are dropped.
        {3,
         3,
         {4, 0, 0,  0, 8, 0, 0,  0, 99, 0, 0,  0, 1, 0, 0,  0, 2, 0,
          0, 0, 99, 0, 0, 0, 99, 0, 0,  0, 99, 0, 0, 0, 99, 0, 0, 0},
         {{}, {{3, 0, 0, 0}}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.width << "x" << c.height);
        const PixmapTile tile = image_tile_from_pixmap(0, 0, c.width, c.height, c.rgba, c.width, 4);
        ASSERT_EQ(tile.image.mip_level_count, c.levels.size());
        for (std::uint32_t level = 0; level < c.levels.size(); ++level) {
            for (std::uint64_t i = 0; i < c.levels[level].size(); ++i) {
                EXPECT_EQ(level_texel(tile.image, level, i), c.levels[level][i]) << "level " << level << " texel " << i;
            }
        }
    }
}

// Each level from the one below, texel by texel, straight from the rules.
std::vector<std::vector<Texel>> naive_chain(std::uint32_t width, std::uint32_t height,
                                            const std::vector<Texel>& level0) {
    std::vector<std::vector<Texel>> levels{level0};
    for (std::uint32_t level = 0; level + 1 < mip_level_count(width, height); ++level) {
        const std::uint32_t w = mip_size(width, level), h = mip_size(height, level);
        const std::uint32_t nw = mip_size(width, level + 1), nh = mip_size(height, level + 1);
        const std::vector<Texel>& t = levels.back();
        std::vector<Texel> next(std::uint64_t{nw} * nh);
        for (std::uint32_t y = 0; y < nh; ++y) {
            for (std::uint32_t x = 0; x < nw; ++x) {
                for (int ch = 0; ch < 4; ++ch) {
                    // With one side at 1 the texels form a single line, so storage order alone
                    // gives the pairs 2k and 2k + 1, whether the line is a row or a column. Both
                    // sides cannot be 1 here, because the loop stops before the last level.
                    if (w < 2 || h < 2) {
                        const std::uint64_t k = std::uint64_t{y} * nw + x;
                        next[k][ch] = std::uint8_t((t[2 * k][ch] + t[2 * k + 1][ch]) / 2);
                    } else {
                        // The coordinates stay inside the level because the next side is
                        // truncated: a width of 5 gives 2 texels that read columns 0 to 3.
                        const auto at = [&](std::uint32_t px, std::uint32_t py) {
                            return t[std::uint64_t{py} * w + px][ch];
                        };
                        next[std::uint64_t{y} * nw + x][ch] =
                            std::uint8_t((at(2 * x, 2 * y) + at(2 * x + 1, 2 * y) + at(2 * x, 2 * y + 1) +
                                          at(2 * x + 1, 2 * y + 1)) /
                                         4);
                    }
                }
            }
        }
        // `t` refers into `levels`, and push_back may reallocate it, so this has to stay after the
        // last read of `t`.
        levels.push_back(std::move(next));
    }
    return levels;
}

TEST(MipChain, RunsOfSixtyFourMatchTheNaiveBoxFilter) {
    std::mt19937 random(2024);
    // The seed is fixed, but the standard leaves the distribution's algorithm open, so another
    // standard library may draw other sizes.
    std::uniform_int_distribution<std::uint32_t> side(1, 300);
    std::uniform_int_distribution<int> byte(0, 255);
    for (int round = 0; round < 24; ++round) {
        // Round 0 has rows of 300 = 4 · 64 + 44 texels that shrink to 150 = 2 · 64 + 22, so both
        // full runs of 64 and a remainder occur. Round 1 forces a height of 1 for the pairwise
        // case.
        const std::uint32_t width = round == 0 ? 300 : side(random);
        const std::uint32_t height = round == 0 ? 300 : round == 1 ? 1 : side(random);
        SCOPED_TRACE(::testing::Message() << width << "x" << height);
        std::vector<Texel> level0(std::uint64_t{width} * height);
        for (Texel& texel : level0) {
            for (std::uint8_t& channel : texel) {
                channel = std::uint8_t(byte(random));
            }
        }
        ImageBuffer image = new_image_buffer(mip_level_count(width, height), width, height);
        // Level 0 lies at the start of the buffer and has to be filled before build_mip_chain,
        // which derives the other levels from it.
        std::memcpy(image.bytes.writable().data(), level0.data(), level0.size() * BYTES_PER_TEXEL);
        build_mip_chain(image);
        const auto expected = naive_chain(width, height, level0);
        ASSERT_EQ(image.mip_level_count, expected.size());
        for (std::uint32_t level = 1; level < expected.size(); ++level) {
            for (std::uint64_t i = 0; i < expected[level].size(); ++i) {
                ASSERT_EQ(level_texel(image, level, i), expected[level][i]) << "level " << level << " texel " << i;
            }
        }
    }
}

}  // namespace
}  // namespace qx::core::page_assets
