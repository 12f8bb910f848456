// Inputs the fuzzer found, kept so that they stay fixed.
#include "../../fuzz/stroke_input.hpp"
#include "clip_box.hpp"
#include "fill_fixture.hpp"
#include "panic_expect.hpp"

#include <cmath>
#include <span>

#include <gtest/gtest.h>

namespace qx::tess::testing {
namespace {

// Each scene tessellates without a panic, and its triangles cover the filled area.
struct FoundScene {
    const char* name;
    FillScene scene;
};

class FuzzRegression : public ::testing::TestWithParam<FoundScene> {};

TEST_P(FuzzRegression, TessellatesAndFillsTheArea) {
    const FillScene& scene = GetParam().scene;
    Arena arena = Arena::with_chunk(4096);
    std::optional<TessellatedGeometry> g;
    EXPECT_FALSE(panic_message([&] {
        base::PanicCatchScope scope;
        g = scene.tessellate(arena);
    }));
    ASSERT_TRUE(g);
    double area = 0;
    for (std::size_t t = 0; t < g->indices.size() / 3; ++t) area += triangle_area(*g, t);
    EXPECT_NEAR(area, scene.filled_area(), 1e-2);
    EXPECT_GT(area, 1000.0);  // something is drawn
}

INSTANTIATE_TEST_SUITE_P(
    FoundByTheFuzzer, FuzzRegression,
    ::testing::Values(
        // (0,0)-(100,180) and (0,0)-(160,288) share a start and an f32 slope, but the longer one
        // reaches y = 180 at x = 100.00001: the boundaries meet a rounding step apart.
        FoundScene{"EdgeEndingOnAPointItsCoincidentNeighbourOnlyPassesNear",
                   {{Polygon{{{{-4, -4}, {100, 180}, {0, 0}, {-476, 144}, {160, 288}, {0, 0}}}, even_odd_rule}}}},
        // Two triangles share the top (316,-252) and the slope of one edge; where the shorter of
        // the two coincident edges ends, the longer one passes at x = -36.00003 and the edge
        // starting at (-36,-84) bounds a new region with it: its Left and Right fall into two
        // groups.
        FoundScene{"RegionStartingBetweenBoundariesARoundingStepApart",
                   {{Polygon{{{{-36, -84}, {316, -252}, {0, 372}}, {{316, -252}, {-212, 0}, {0, 0}}},
                             positive_rule}}}}),
    [](const auto& info) { return std::string(info.param.name); });

// Stroke inputs, flushed under a page clip as the tessellation job flushes them: the outline the
// stroker builds and what of it reaches the sweep stay small whatever the widths, matrices and
// tolerances, and what is drawn lies on the page.
struct FoundStroke {
    const char* name;
    std::span<const std::uint8_t> input;
    std::size_t max_outline_edges;
    std::size_t max_swept_edges;  // page clip included
};

class StrokeFuzzRegression : public ::testing::TestWithParam<FoundStroke> {};

TEST_P(StrokeFuzzRegression, BuildsABoundedOutlineCutToThePage) {
    const FoundStroke& found = GetParam();
    Arena arena = Arena::with_chunk(4096);
    const ClipState clip = fuzz::letter_page_clip(arena);
    ClipState state;
    copy_clip_state(state, clip, arena);
    EXPECT_FALSE(panic_message([&] {
        base::PanicCatchScope scope;
        fuzz::stroke_input(state, found.input.data(), found.input.size());
    }));
    EXPECT_LE(state.solid.edges.size() - clip.solid.edges.size(), found.max_outline_edges);
    TessLists batch{copy_arena_list(state.solid.rules, arena), copy_arena_list(state.solid.edges, arena)};
    cut_to_clip_box(batch, arena);
    EXPECT_LE(batch.edges.size(), found.max_swept_edges) << "of " << state.solid.edges.size();
    std::optional<TessellatedGeometry> g;
    EXPECT_FALSE(panic_message([&] {
        base::PanicCatchScope scope;
        g = tessellate_solid_batch(state, clip, {0, 0, 0, 1}, 0, 0, arena);
    }));
    if (!g) return;
    for (const ColorVertex& v : g->vertices) {
        EXPECT_TRUE(v.x >= -1 && v.x <= 613 && v.y >= -1 && v.y <= 793) << v.x << ", " << v.y;
    }
    double area = 0;
    for (std::size_t t = 0; t < g->indices.size() / 3; ++t) area += std::fabs(triangle_area(*g, t));
    EXPECT_LE(area, 612.0 * 792.0 * 1.001);
}

INSTANTIATE_TEST_SUITE_P(
    FoundByTheFuzzer, StrokeFuzzRegression,
    ::testing::Values(
        FoundStroke{"WideQuadraticFarAway", fuzz::WIDE_QUADRATIC_FAR_AWAY, 150'000, 64},
        // Dash rounds far shorter than the tolerance on the page: stroked undashed, and the
        // outline, thinner than the tolerance, is left to the centre line.
        FoundStroke{"DashesSqueezedToAPoint", fuzz::DASHES_SQUEEZED_TO_A_POINT, 16, 64},
        FoundStroke{"DashesSqueezedToAPointAgain", fuzz::DASHES_SQUEEZED_TO_A_POINT_AGAIN, 16, 64},
        FoundStroke{"SliversOfASqueezedMatrix", fuzz::SLIVERS_OF_A_SQUEEZED_MATRIX, 16, 64},
        // The stroke's arcs share a budget of pieces.
        FoundStroke{"RoundJoinsOfAHugeWidth", fuzz::ROUND_JOINS_OF_A_HUGE_WIDTH, 2 * MAX_STROKE_ARC_PIECES, 64},
        FoundStroke{"RoundJoinsUnderAHugeMatrix", fuzz::ROUND_JOINS_UNDER_A_HUGE_MATRIX, 2 * MAX_STROKE_ARC_PIECES,
                    64},
        // Patterns of hundreds of thousands of entries over one sub-path: stroked undashed.
        FoundStroke{"ManyDashesOfAFarQuadratic", fuzz::MANY_DASHES_OF_A_FAR_QUADRATIC, 16, 64},
        FoundStroke{"ManyDashesUnderASingularMatrix", fuzz::MANY_DASHES_UNDER_A_SINGULAR_MATRIX, 16, 64},
        FoundStroke{"ManyDashesOfAHugeQuadratic", fuzz::MANY_DASHES_OF_A_HUGE_QUADRATIC, 16, 64},
        // Each swap of the big ring with a neighbour updates the windings once per member.
        FoundStroke{"DashesOfAHugeWidthInRings", fuzz::DASHES_OF_A_HUGE_WIDTH_IN_RINGS, 60'000, 60'000}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace qx::tess::testing
