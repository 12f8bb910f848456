// Stroke outlines: the points emitted for joins and caps, in order, and what stroke_sampled_path
// adds for sub-paths of every kind.
#include "qx_tess/solid_flush.hpp"
#include "qx_tess/stroke_path.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

namespace qx::tess {
namespace {

constexpr float INF = std::numeric_limits<float>::infinity();

// The edges a builder makes for the closed point sequence, in emission order.
std::vector<TessEdge> edges_of(const std::vector<Point>& points) {
    // The modulo joins the last point back to the first, so callers list each outline point once.
    // Pairs for which make_edge returns no value are skipped, so the result holds only real edges.
    std::vector<TessEdge> edges;
    for (std::size_t i = 0; i < points.size(); ++i) {
        if (auto e = make_edge(points[i], points[(i + 1) % points.size()], 0)) edges.push_back(*e);
    }
    return edges;
}

// Compares end points with a tolerance of 1e-5 and the direction exactly. A differing size ends
// the helper before the loop, because indexing by the expected size could otherwise read past the
// actual list; the calling test carries on, so the name tells which case failed.
void expect_edges(const ArenaList<TessEdge>& actual, const std::vector<TessEdge>& expected, const char* name) {
    ASSERT_EQ(actual.size(), expected.size()) << name;
    for (std::size_t i = 0; i < expected.size(); ++i) {
        const TessEdge& a = actual[i];
        const TessEdge& b = expected[i];
        EXPECT_NEAR(a.upper.x, b.upper.x, 1e-5) << name << " edge " << i;
        EXPECT_NEAR(a.upper.y, b.upper.y, 1e-5) << name << " edge " << i;
        EXPECT_NEAR(a.lower.x, b.lower.x, 1e-5) << name << " edge " << i;
        EXPECT_NEAR(a.lower.y, b.lower.y, 1e-5) << name << " edge " << i;
        EXPECT_EQ(a.delta, b.delta) << name << " edge " << i;
    }
}

OutlineStyle style(LineJoin join, LineCap cap, float limit, float hw = 1, float tolerance = 0.05f) {
    return OutlineStyle{hw, join, cap, limit, 2 / (limit * limit) - 1, tolerance};
}

TEST(StrokeOutline, MiterCornerAndItsLimits) {
    const std::vector<Point> path = {{0, 0}, {10, 0}, {10, 10}};
    struct Case {
        const char* name;
        float limit;
        std::vector<Point> outline;
    };
    // With half width 1 the right angle at (10, 0) has its outer tip at (11, -1), a miter ratio of
    // about 1.414. The limits 1.5 and 1.4 sit on either side of that; a bevel replaces the tip by
    // (10, -1) and (11, 0). The inner side is walked backwards, so the second segment's offset (9,
    // 0) comes before the first's (10, 1).
    const std::vector<Case> cases = {
        // start cap, outer tip, end cap, inner bevel pair
        {"limit 10", 10, {{0, 1}, {0, -1}, {11, -1}, {11, 10}, {9, 10}, {9, 0}, {10, 1}}},
        {"limit 1.5", 1.5f, {{0, 1}, {0, -1}, {11, -1}, {11, 10}, {9, 10}, {9, 0}, {10, 1}}},
        {"limit 1.4 bevels", 1.4f, {{0, 1}, {0, -1}, {10, -1}, {11, 0}, {11, 10}, {9, 10}, {9, 0}, {10, 1}}},
        {"limit below 1 bevels", 0.5f, {{0, 1}, {0, -1}, {10, -1}, {11, 0}, {11, 10}, {9, 10}, {9, 0}, {10, 1}}},
    };
    for (const Case& c : cases) {
        Arena arena = Arena::with_chunk(4096);
        ArenaList<TessEdge> edges(arena);
        OutlineBuilder builder(edges, 0, Matrix{});
        outline_open(builder, path, style(LineJoin::Miter, LineCap::Butt, c.limit));
        expect_edges(edges, edges_of(c.outline), c.name);
    }
}

// The expected outline is a plain 10 by 2 rectangle. Since edge counts are compared as well, a
// point emitted at x = 5 would fail the test even though it lies on the rectangle's side.
TEST(StrokeOutline, RepeatedPointAndStraightVertexEmitNothing) {
    Arena arena = Arena::with_chunk(4096);
    ArenaList<TessEdge> edges(arena);
    OutlineBuilder builder(edges, 0, Matrix{});
    outline_open(builder, std::vector<Point>{{0, 0}, {5, 0}, {5, 0}, {10, 0}}, style(LineJoin::Miter, LineCap::Butt, 10));
    expect_edges(edges, edges_of({{0, 1}, {0, -1}, {10, -1}, {10, 1}}), "straight");
}

TEST(StrokeOutline, UTurnWithRoundJoinsIsRoundedAtTheEnd) {
    Arena arena = Arena::with_chunk(4096);
    ArenaList<TessEdge> edges(arena);
    OutlineBuilder builder(edges, 0, Matrix{});
    // Here 0.05 is the miter limit and 2 the half width; the flattening tolerance keeps its
    // default. Butt caps do not extend a line, so reaching x = 12 must come from the join at the
    // turn.
    outline_open(builder, std::vector<Point>{{0, 0}, {10, 0}, {0, 0}}, style(LineJoin::Round, LineCap::Butt, 0.05f, 2));
    // Every emitted point lies within the half width of the centre line, and the far end
    // reaches x = 12 (a half circle around (10, 0)).
    float max_x = 0;
    for (const TessEdge& e : edges) {
        for (Point p : {e.upper, e.lower}) {
            max_x = std::max(max_x, p.x);
            // Left of x = 10 only the height above the centre line counts; right of it the
            // distance to (10, 0) does, which gives the round end.
            const float dx = std::max(0.0f, p.x - 10);
            EXPECT_LE(std::hypot(dx, p.y), 2.0f + 1e-4f);
        }
    }
    EXPECT_NEAR(max_x, 12.0f, 1e-4f);
}

// The sharpest corners are 45 degrees, a miter ratio of about 2.61, and the right angle needs
// 1.41. Limit 10 therefore allows a tip at all three vertices.
TEST(StrokeOutline, ClosedTriangleHasTwoContoursOfTipsAndBevels) {
    Arena arena = Arena::with_chunk(4096);
    ArenaList<TessEdge> edges(arena);
    OutlineBuilder builder(edges, 0, Matrix{});
    outline_closed(builder, std::vector<Point>{{0, 0}, {10, 0}, {0, 10}}, style(LineJoin::Miter, LineCap::Butt, 10));
    // Three tips (one contour of 3 edges) and three bevel pairs (one contour of 6 edges).
    EXPECT_EQ(edges.size(), 9u);
}

TEST(StrokeOutline, ArcsAndEdges) {
    // A half circle of radius 1 at tolerance 0.25 is 5 points.
    Arena arena = Arena::with_chunk(4096);
    ArenaList<TessEdge> edges(arena);
    OutlineBuilder builder(edges, 0, Matrix{});
    // Four pieces are the first power of two that fits: the gap between chord and circle is 1 -
    // cos(45°) = 0.29 with two pieces and 1 - cos(22.5°) = 0.08 with four. The four arc edges and
    // the one added by close() make five.
    builder.round_arc({0, 0}, {-1, 0}, {1, 0}, 1, 0.25f);
    builder.close();
    EXPECT_EQ(edges.size(), 5u);
    // An arc to the same direction adds no edge, nor does a contour of equal points.
    ArenaList<TessEdge> none(arena);
    OutlineBuilder still(none, 0, Matrix{});
    // The arc's only position is (3, 4), the same point the following line_to names, so neither
    // that line nor the closing step has any length.
    still.round_arc({3, 3}, {0, 1}, {0, 1}, 1, 0.25f);
    still.line_to({3, 4});
    still.close();
    EXPECT_EQ(none.size(), 0u);
    // A horizontal edge running left.
    const auto e = make_edge({5, 2}, {1, 2}, 0);
    // For a horizontal edge the left end becomes the upper one. The edge was given from right to
    // left, so delta is -1, and with no height its dxdy is infinite.
    EXPECT_EQ(e->upper.x, 1.0f);
    EXPECT_EQ(e->delta, -1);
    EXPECT_EQ(e->dxdy, INF);
}

TEST(StrokeOutline, ArcsTakeTheirPiecesFromTheStrokesBudget) {
    // A half circle of radius 100 at tolerance 1e-3 takes 512 pieces; a budget of 10 allows 8,
    // then the 2 left, then a chord.
    Arena arena = Arena::with_chunk(4096);
    ArenaList<TessEdge> edges(arena);
    // The builder counts down this variable itself, so it must outlive the builder and is shared
    // by every arc drawn through it.
    std::uint64_t left = 10;
    OutlineBuilder builder(edges, 0, Matrix{}, left);
    builder.round_arc({0, 0}, {-1, 0}, {1, 0}, 100, 1e-3f);
    EXPECT_EQ(edges.size(), 8u);
    EXPECT_EQ(left, 2u);
    // This arc starts where the previous one ended, so no joining edge is added and the growth in
    // the list is the number of pieces alone. The third arc does the same from the other side and,
    // with nothing left, still adds one chord, which keeps the contour connected.
    builder.round_arc({0, 0}, {1, 0}, {-1, 0}, 100, 1e-3f);
    EXPECT_EQ(edges.size(), 8u + 2u);
    EXPECT_EQ(left, 0u);
    builder.round_arc({0, 0}, {-1, 0}, {1, 0}, 100, 1e-3f);
    EXPECT_EQ(edges.size(), 8u + 2u + 1u);
    EXPECT_EQ(left, 0u);
    // Without a budget the arc takes every piece the tolerance asks for.
    ArenaList<TessEdge> free_edges(arena);
    OutlineBuilder free_builder(free_edges, 0, Matrix{});
    // At radius 100, 256 pieces would leave a gap of about 0.0019, above the tolerance of 0.001;
    // 512 leave about 0.0005.
    free_builder.round_arc({0, 0}, {-1, 0}, {1, 0}, 100, 1e-3f);
    EXPECT_EQ(free_edges.size(), 512u);
}

// ---- stroke_sampled_path -----------------------------------------------------------------

struct Stroked {
    // Counts copied out of a ClipState, whose lists live in an arena that ends with the helper.
    // The predicate and clip flag describe the first rule only and keep their defaults when no
    // rule was added.
    std::size_t rules = 0;
    std::size_t outline_edges = 0;
    std::size_t centre_edges = 0;
    bool has_lines = false;
    WindingPredicate predicate = nullptr;
    bool clip_rules = false;
};

// Runs stroke_sampled_path on one hand-made sub-path, bypassing the path sampler, so a test can
// set the closed and has_segment flags freely.
Stroked stroke(const std::vector<Point>& points, bool closed, bool has_segment, StrokeOptions options,
               Matrix ctm = {}, Matrix pre = {}, bool is_clip = false) {
    Arena arena = Arena::with_chunk(4096);
    ClipState state(arena);
    for (const Point& p : points) state.points.push(p);
    // The first field is the index one past the sub-path's last point.
    state.subpaths.push(SubPath{points.size(), std::uint8_t(closed), std::uint8_t(has_segment)});
    stroke_sampled_path(state, options, ctm, pre, is_clip);
    Stroked out{state.solid.rules.size(), state.solid.edges.size(), state.line.edges.size(), state.has_lines != 0};
    if (!state.solid.rules.empty()) {
        out.predicate = state.solid.rules[0].predicate;
        out.clip_rules = state.solid.rules[0].is_clip != 0;
    }
    // An EXPECT is needed here because gtest's ASSERT macros only work in functions returning
    // void.
    EXPECT_TRUE(state.points.empty() && state.subpaths.empty()) << "the sampler is emptied";
    return out;
}

TEST(StrokeSampledPath, WhatEachKindOfSubPathAdds) {
    const std::vector<Point> corner = {{0, 0}, {10, 0}, {10, 10}};
    const std::vector<Point> dot = {{5, 5}};
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float zeros[] = {0, 0};
    struct Case {
        const char* name;
        std::vector<Point> points;
        bool closed, has_segment;
        StrokeOptions options;
        std::size_t rules;
        bool outline;
        std::size_t centre_edges;
    };
    // The options are cap, join, width, miter limit, dash phase, dash count and dash entries. The
    // bare move has round caps and still adds nothing, since it has no segment; zero, negative and
    // NaN widths leave just the centre line, while an infinite width also adds a rule but no
    // outline edges.
    const std::vector<Case> cases = {
        {"open corner", corner, false, true, {0, 0, 2}, 1, true, 2},
        {"closed corner", corner, true, true, {0, 0, 2}, 1, true, 3},
        {"bare move", dot, false, false, {1, 1, 2}, 0, false, 0},
        {"dot, round cap", dot, false, true, {1, 0, 2}, 1, true, 0},
        {"dot, butt cap", dot, false, true, {0, 0, 2}, 0, false, 0},
        {"dot, square cap", dot, false, true, {2, 0, 2}, 0, false, 0},
        {"width 0", corner, false, true, {0, 0, 0}, 0, false, 2},
        {"negative width", corner, false, true, {0, 0, -3}, 0, false, 2},
        {"NaN width", corner, false, true, {0, 0, nan}, 0, false, 2},
        {"infinite width", corner, false, true, {0, 0, INF}, 1, false, 2},
        {"all-zero dashes keep the centre line", corner, false, true, {0, 0, 2, 10, 0, 2, zeros}, 1, true, 2},
        {"join and cap out of range", corner, false, true, {7, 9, 2}, 1, true, 2},
    };
    for (const Case& c : cases) {
        const Stroked s = stroke(c.points, c.closed, c.has_segment, c.options);
        EXPECT_EQ(s.rules, c.rules) << c.name;
        EXPECT_EQ(s.outline_edges > 0, c.outline) << c.name;
        EXPECT_EQ(s.centre_edges, c.centre_edges) << c.name;
        // The flag is expected to be false only for single points that add no rule. The dot with
        // round caps sets it although it has no centre edges.
        EXPECT_EQ(s.has_lines, !(c.points.size() == 1 && c.rules == 0)) << c.name;
    }
}

// Detail finer than a sixteenth of the flattening tolerance (0.05) on the page: a dash round
// that short strokes undashed; an outline that narrow across x or y is left to the centre line.
TEST(StrokeSampledPath, DetailFinerThanTheToleranceOnThePage) {
    const std::vector<Point> corner = {{0, 0}, {10, 0}, {10, 10}};
    const float fine[] = {0.001f, 0.001f};
    const float visible[] = {0.01f, 0.01f};
    const float one_fine[] = {0.0012f};  // an odd pattern: on and off in turn, a round of 0.0024
    struct Case {
        const char* name;
        StrokeOptions options;
        Matrix ctm;
        bool outline;
        bool dashed;
    };
    const std::vector<Case> cases = {
        {"dash round of 0.002", {0, 0, 2, 10, 0, 2, fine}, {}, true, false},
        {"dash round of 0.02", {0, 0, 2, 10, 0, 2, visible}, {}, true, true},
        {"odd pattern, round of 0.0024", {0, 0, 2, 10, 0, 1, one_fine}, {}, true, false},
        {"dash round of 0.02 squeezed 100 times", {0, 0, 2, 10, 0, 2, visible}, {0.01f, 0, 0, 0.01f}, true, false},
        {"dash round of 0.002 stretched 100 times", {0, 0, 2, 10, 0, 2, fine}, {100, 0, 0, 100}, true, true},
        {"x squeezed to 1.2e-5 across", {0, 0, 2}, {1e-6f, 0, 0, 1}, false, false},
        {"y squeezed to 1.2e-5 across", {0, 0, 2}, {1, 0, 0, 1e-6f}, false, false},
        {"x squeezed to 0.012 across", {0, 0, 2}, {1e-3f, 0, 0, 1}, true, false},
    };
    for (const Case& c : cases) {
        const Stroked s = stroke(corner, false, true, c.options, c.ctm);
        // A rule is added even when the outline is left out, so the rule count cannot tell the two
        // cases apart.
        EXPECT_EQ(s.rules, 1u) << c.name;
        EXPECT_EQ(s.outline_edges > 0, c.outline) << c.name;
        // The corner has two segments, so more than two centre edges means that the line was cut
        // into dashes.
        EXPECT_EQ(s.centre_edges > 2, c.dashed) << c.name;
        EXPECT_GE(s.centre_edges, 2u) << c.name;
    }
}

TEST(StrokeSampledPath, ClosedDotIsADiscOnlyWithRoundJoins) {
    const std::vector<Point> dot = {{5, 5}};
    for (int join : {0, 1, 2}) {
        Arena arena = Arena::with_chunk(4096);
        ClipState state(arena);
        state.points.push({5, 5});
        state.subpaths.push(SubPath{1, 1, 1});
        // The cap is round for every join. Only the join changes the result, because a closed
        // sub-path has no ends to cap.
        stroke_sampled_path(state, StrokeOptions{1, join, 4}, Matrix{}, Matrix{}, false);
        ClipState clip(arena);
        const auto g = tessellate_solid_batch(state, clip, {0, 0, 0, 1}, 0, 0, arena);
        EXPECT_EQ(g.has_value(), join == 1) << "join " << join;
    }
}

// The matrix with -1 for y has determinant -1, which reverses the direction of the outline's
// contours, so the opposite sign of winding must count as inside. A clip takes the outline only,
// without centre lines.
TEST(StrokeSampledPath, RuleFollowsTheMirroringAndTheClipFlag) {
    const std::vector<Point> line = {{0, 0}, {10, 0}};
    const Stroked plain = stroke(line, false, true, {0, 0, 2});
    EXPECT_EQ(plain.predicate, negative_rule);
    const Stroked mirrored = stroke(line, false, true, {0, 0, 2}, Matrix{1, 0, 0, -1, 0, 0});
    EXPECT_EQ(mirrored.predicate, positive_rule);
    const Stroked clip = stroke(line, false, true, {0, 0, 2}, Matrix{}, Matrix{}, true);
    EXPECT_TRUE(clip.clip_rules);
    EXPECT_EQ(clip.centre_edges, 0u);
    EXPECT_FALSE(clip.has_lines);
}

TEST(StrokeSampledPath, CentreLinesOfStrokedTextUseTheCombinedMatrix) {
    Arena arena = Arena::with_chunk(4096);
    ClipState state(arena);
    state.points.push({0, 0});
    state.points.push({1, 0});
    state.subpaths.push(SubPath{2, 0, 1});
    const Matrix glyph{10, 0, 0, 10, 5, 0};  // glyph matrix and origin
    const Matrix ctm{1, 0, 0, 1, 0, 100};
    // Width 0 leaves a single centre edge to inspect. The glyph matrix applies first: (1, 0)
    // becomes (15, 0) and then (15, 100). In the reverse order the y offset would be scaled too,
    // giving 1000.
    stroke_sampled_path(state, StrokeOptions{0, 0, 0}, ctm, glyph, false);
    ASSERT_EQ(state.line.edges.size(), 1u);
    EXPECT_EQ(state.line.edges[0].upper.x, 5.0f);
    EXPECT_EQ(state.line.edges[0].lower.x, 15.0f);
    EXPECT_EQ(state.line.edges[0].upper.y, 100.0f);
    EXPECT_EQ(state.line.edges[0].rule, NO_RULE);
}

TEST(StrokeSampledPath, LongDashPatternUsesItsFirst32Entries) {
    std::vector<float> dashes(40, 1.0f);
    // Entry 33 is a gap. If it were used, the 17 dashes before it would be the only ones on the
    // line, instead of 32.
    dashes[33] = 1000;  // ignored
    const std::vector<Point> line = {{0, 0}, {64, 0}};
    const Stroked s = stroke(line, false, true, {0, 0, 0, 10, 0, 40, dashes.data()});
    EXPECT_EQ(s.centre_edges, 32u);  // 1 on, 1 off over 64 units
}

}  // namespace
}  // namespace qx::tess
