// The small operations of the Document's records.

#include "document/search.hpp"
#include "document/text.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

namespace qx::core::document {
namespace {

// The quad is given as a corner, two edge vectors and a glyph number, so the fourth corner is the
// sum of the first three values: (0, 0) + (1, 1) + (-1, 1) = (0, 2).
TEST(GlyphQuadEntryTest, DistanceIsZeroInsideAndEuclideanOutside) {
    // A unit square turned by 45 degrees: corners (0, 0), (1, 1), (0, 2), (-1, 1).
    const GlyphQuadEntry quad{{0.0F, 0.0F}, {1.0F, 1.0F}, {-1.0F, 1.0F}, 0};
    EXPECT_EQ(quad.envelope(), (capture::Box{-1.0F, 0.0F, 1.0F, 2.0F}));
    // The third case tells the quad apart from its envelope: (0.9, 0.1) lies in the box, but is
    // |0.9 - 0.1| / sqrt(2) = sqrt(0.32) from the edge through (0, 0) and (1, 1).
    const struct {
        float x, y, distance;
    } cases[] = {
        {0.0F, 1.0F, 0.0F},                       // centre
        {0.0F, 0.0F, 0.0F},                       // a corner
        {0.9F, 0.1F, std::sqrt(0.32F)},           // inside the box, outside the quad
        {0.0F, -1.0F, 1.0F},                      // beyond a corner
        {2.0F, 2.0F, std::sqrt(2.0F)},            // beyond an edge
    };
    for (const auto& c : cases) {
        EXPECT_NEAR(quad.distance_to(c.x, c.y), c.distance, 1e-6F) << c.x << ", " << c.y;
    }
    // The second edge vector is zero, which leaves the segment from (0, 0) to (2, 0). A result of
    // NaN would fail the check as well.
    const GlyphQuadEntry flat{{0.0F, 0.0F}, {2.0F, 0.0F}, {0.0F, 0.0F}, 0};
    EXPECT_NEAR(flat.distance_to(1.0F, 3.0F), 3.0F, 1e-6F) << "a quad without area is its edge";
}

TEST(GlyphTreeTest, VisitsEntriesNearestFirstAndStopsWhereAsked) {
    std::vector<GlyphQuadEntry> entries;  // a 20 x 20 grid of unit glyphs, several nodes deep
    // Glyph i stands in column i % 20 and row i / 20, two units apart, so gaps of one unit lie
    // between neighbours.
    for (std::uint32_t i = 0; i < 400; ++i) {
        entries.push_back({{float(i % 20) * 2.0F, float(i / 20) * 2.0F}, {1.0F, 0.0F}, {0.0F, 1.0F}, i});
    }
    const GlyphTree tree(entries);
    // An empty tree yields null even for a visitor that accepts whatever it is given.
    EXPECT_FALSE(GlyphTree().nearest(0.0F, 0.0F, [](const auto&, float) { return true; }));

    // The point lies in a gap, 0.3 right of column 6 and 0.1 below the start of row 4, so no entry
    // has distance zero.
    const float x = 13.3F;
    const float y = 7.9F;
    std::vector<float> expected;
    // Only distances are compared, so entries at equal distance may be visited in either order.
    for (const auto& entry : entries) expected.push_back(entry.distance_to(x, y));
    std::ranges::sort(expected);
    std::vector<float> seen;
    // Refusing each entry drives the walk through the whole tree, which then has nothing to
    // return.
    EXPECT_EQ(tree.nearest(x, y, [&](const GlyphQuadEntry& entry, float distance) {
        EXPECT_EQ(distance, entry.distance_to(x, y));
        seen.push_back(distance);
        return false;
    }), nullptr);
    EXPECT_EQ(seen, expected);

    // Glyph 86 is nearest at sqrt(0.3² + 0.1²), about 0.32, but even. The walk must pass it and
    // stop at 87, about 0.71 away.
    const GlyphQuadEntry* odd = tree.nearest(x, y, [](const GlyphQuadEntry& entry, float) { return entry.glyph % 2; });
    ASSERT_NE(odd, nullptr);
    EXPECT_EQ(odd->glyph, 4U * 20U + 7U) << "the nearest accepted entry";
}

TEST(SearchJobTest, DroppingTheRunningSearchCancelsItsTask) {
    auto first = std::make_shared<std::atomic<bool>>(false);
    auto second = std::make_shared<std::atomic<bool>>(false);
    SearchJob job;
    job.running.emplace(first, engine::make_channel<SearchResult>().second);
    // The source stays in scope after the move, so only the target may still hold the duty to set
    // the flag.
    SearchJob moved = std::move(job);
    EXPECT_FALSE(*first) << "moving the job hands the task over";
    // The temporary on the right is destroyed after the assignment and must not cancel the search
    // it has just handed over.
    moved.running = RunningSearch(second, engine::make_channel<SearchResult>().second);
    EXPECT_TRUE(*first) << "a replaced search is cancelled";
    EXPECT_FALSE(*second);
    moved.running.reset();
    EXPECT_TRUE(*second);
}

}  // namespace
}  // namespace qx::core::document
