/*
 * Checks the packer that places cells one at a time in an atlas of limited size. start_atlas puts
 * the first cell at the origin and gives the state, place_atlas_rect then updates that state and
 * returns a place or nothing, and atlas_extent reads the used area from it. Worked examples pin
 * exact states, and random sequences are checked by comparing each pair of placed cells.
 */
#include "page_assets/atlas_packer.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <vector>

namespace qx::core::page_assets {
namespace {

TEST(AtlasPacker, WorkedStates) {
    // The states list the limits, the sides of the block, then length and thickness of the bottom
    // strip and of the right strip. A cell of 5 x 7 beside a 10 x 12 block thus gives a right
    // strip of length 7 and thickness 5.
    struct Case {
        const char* name;
        AtlasPackState before;
        std::uint32_t width, height;
        AtlasPlacement placed;
        AtlasPackState after;
    };
    const Case cases[] = {
        {"no strip yet: a right strip opens along the shorter side", start_atlas(1024, 1024, 10, 12), 5, 7,
         {10, 0, 5, 7, false}, {1024, 1024, 10, 12, 0, 0, 7, 5}},
        {"right append is cheapest", {1024, 1024, 10, 12, 8, 3, 9, 4}, 5, 7, {10, 9, 5, 7, false},
         {1024, 1024, 10, 12, 8, 4, 16, 5}},
        {"a wide cell stands turned in a right strip", start_atlas(1024, 1024, 10, 12), 7, 5, {10, 0, 5, 7, true},
         {1024, 1024, 10, 12, 0, 0, 7, 5}},
        {"wider than tall: a bottom strip opens, the cell lying", start_atlas(1024, 1024, 12, 10), 5, 7,
         {0, 10, 7, 5, true}, {1024, 1024, 12, 10, 7, 5, 0, 0}},
    };
    // In the second case the right strip is 9 long and 4 thick. The 5 x 7 cell goes to (10, 9), so
    // the strip becomes 9 + 7 = 16 long and 5 thick. It now reaches 4 below the block's height of
    // 12, and the bottom strip's thickness grows from 3 to 4.
    for (const Case& c : cases) {
        AtlasPackState state = c.before;
        const auto placed = place_atlas_rect(state, c.width, c.height);
        ASSERT_TRUE(placed.has_value()) << c.name;
        EXPECT_EQ(*placed, c.placed) << c.name;
        EXPECT_EQ(state, c.after) << c.name;
    }
    // The width is 10 + 5 = 15 and the height 12 + 4 = 16: the block plus the thickness of the
    // strip on that side.
    EXPECT_EQ(atlas_extent({1024, 1024, 10, 12, 8, 4, 16, 5}), (AtlasExtent{15, 16}));
}

TEST(AtlasPacker, FullLeavesTheStateAlone) {
    // Only 4 rows are left under the 16 x 12 block and no column beside it, so 5 x 5 is refused. A
    // 16 x 4 cell fills the rest exactly, which shows that the limits are inclusive.
    AtlasPackState state = start_atlas(16, 16, 16, 12);
    const AtlasPackState before = state;
    EXPECT_FALSE(place_atlas_rect(state, 5, 5).has_value());
    EXPECT_EQ(state, before);
    EXPECT_TRUE(place_atlas_rect(state, 16, 4).has_value());
    EXPECT_EQ(atlas_extent(state), (AtlasExtent{16, 16}));
}

// The placement may have its sides swapped, so the sides asked for are kept beside it for
// comparison.
struct Placed {
    AtlasPlacement placement;
    std::uint32_t width, height;  // as given
};

// Random cell sequences, sorted largest first as the atlas builders feed them, and unsorted:
// placements never overlap, keep the cell's sides, stay inside the used area and the limits; a full
// answer changes nothing.
TEST(AtlasPacker, PlacementsAgreeWithBruteForce) {
    // The fixed seed makes each run test the same sequences, so a reported round can be repeated.
    std::mt19937 random(1234);
    for (int round = 0; round < 300; ++round) {
        const std::uint32_t limit_w = 32 + random() % 480;
        const std::uint32_t limit_h = 32 + random() % 480;
        const std::uint32_t largest = 1 + random() % 64;
        std::vector<std::pair<std::uint32_t, std::uint32_t>> cells(1 + random() % 120);
        for (auto& [w, h] : cells) {
            // Sides are capped by the limits as well, so that the first cell, which start_atlas
            // takes without an answer, fits in the atlas.
            w = 1 + random() % std::min(largest, limit_w);
            h = 1 + random() % std::min(largest, limit_h);
        }
        if (round % 2 == 0) {
            std::sort(cells.begin(), cells.end(), [](auto a, auto b) {
                return std::max(a.first, a.second) > std::max(b.first, b.second);
            });
        }
        // start_atlas returns no placement for the first cell, so the test records it by hand at
        // (0, 0), unturned.
        AtlasPackState state = start_atlas(limit_w, limit_h, cells[0].first, cells[0].second);
        std::vector<Placed> placed{{{0, 0, cells[0].first, cells[0].second, false}, cells[0].first, cells[0].second}};
        for (std::size_t i = 1; i < cells.size(); ++i) {
            const auto [w, h] = cells[i];
            const AtlasPackState before = state;
            const auto placement = place_atlas_rect(state, w, h);
            // Packing goes on after a refusal, since a later and smaller cell may still fit.
            if (!placement) {
                ASSERT_EQ(state, before);
                continue;
            }
            placed.push_back({*placement, w, h});
        }
        const AtlasExtent extent = atlas_extent(state);
        ASSERT_LE(extent.width, limit_w);
        ASSERT_LE(extent.height, limit_h);
        for (std::size_t i = 0; i < placed.size(); ++i) {
            const AtlasPlacement& a = placed[i].placement;
            const bool turned = a.width != placed[i].width || a.height != placed[i].height;
            ASSERT_EQ(turned ? std::pair(a.height, a.width) : std::pair(a.width, a.height),
                      std::pair(placed[i].width, placed[i].height));
            // A square has the same sides either way, so its placement must not claim to be
            // turned.
            ASSERT_EQ(a.rotated, placed[i].width != placed[i].height && turned);
            ASSERT_LE(a.x + a.width, extent.width) << "round " << round << " cell " << i;
            ASSERT_LE(a.y + a.height, extent.height) << "round " << round << " cell " << i;
            for (std::size_t j = 0; j < i; ++j) {
                const AtlasPlacement& b = placed[j].placement;
                // Two cells are apart when one ends at or before the start of the other on either
                // axis; touching edges are allowed.
                const bool apart = a.x + a.width <= b.x || b.x + b.width <= a.x || a.y + a.height <= b.y ||
                                   b.y + b.height <= a.y;
                ASSERT_TRUE(apart) << "round " << round << ": cells " << j << " and " << i << " overlap";
            }
        }
    }
}

TEST(AtlasPacker, SquareCellsAreNeverTurned) {
    AtlasPackState state = start_atlas(256, 256, 20, 9);
    for (std::uint32_t side : {9u, 8u, 8u, 5u, 3u, 3u, 1u}) {
        const auto placed = place_atlas_rect(state, side, side);
        ASSERT_TRUE(placed.has_value());
        EXPECT_FALSE(placed->rotated);
    }
}

}  // namespace
}  // namespace qx::core::page_assets
