// Centre lines through the line sweep and flush: what is drawn under a clip, how the sweep's
// chains become one line list, and a random comparison with a brute-force clip test.
#include "../tess/fill_fixture.hpp"
#include "../tess/panic_expect.hpp"
#include "qx_tess/line_flush.hpp"
#include "qx_tess/path_sampler.hpp"
#include "qx_tess/stroke_path.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <random>
#include <set>
#include <tuple>
#include <vector>

namespace qx::tess {
namespace {

using Segment = std::tuple<float, float, float, float>;  // end points in (y, x) order
constexpr float NaN = std::numeric_limits<float>::quiet_NaN();

// One clip shape with its own winding rule; where a scene has several, a point must be inside all
// of them to be visible.
struct ClipPolygon {
    std::vector<Point> points;
    WindingPredicate predicate = nonzero_rule;
};

// A closed polyline gets one more edge, from its last point back to the first, without repeating
// that point.
struct Polyline {
    std::vector<Point> points;
    bool closed = false;
};

const ClipPolygon PAGE{{{0, 0}, {100, 0}, {100, 100}, {0, 100}}};

// A clip state holding the polygons in its line part, and pending state seeded from it.
struct LineScene {
    // The arena is declared first because both clip states are constructed from it, and members
    // are initialised in declaration order.
    Arena arena = Arena::with_chunk(4096);
    ClipState clip{arena};
    ClipState pending{arena};

    // The rule is pushed before its contour, so size() - 1 is the index that ties the contour to
    // it. The copy into pending comes last, when the clip has all its polygons.
    explicit LineScene(const std::vector<ClipPolygon>& clips) {
        for (const ClipPolygon& polygon : clips) {
            clip.line.rules.push(WindingRule{polygon.predicate, 0, 1, 0});
            LineTessellator::add_contour(clip.line, polygon.points, clip.line.rules.size() - 1);
        }
        copy_clip_state(pending, clip, arena);
    }

    void add(const Polyline& line) {
        const std::size_t n = line.points.size();
        // Three points give the edges 0-1 and 1-2, and a closed line also 2-0 through the modulo.
        // With no points the loop does not run, closed or not.
        for (std::size_t i = 0; i + 1 < n + (line.closed ? 1 : 0); ++i) {
            // NO_RULE marks the edge as a line to be drawn, whereas clip edges carry the index of
            // a rule. Where make_edge returns nothing, no edge is added.
            if (auto edge = make_edge(line.points[i], line.points[(i + 1) % n], NO_RULE)) pending.line.edges.push(*edge);
        }
        // The edges go in directly rather than through the stroker, so the flag has to be set here
        // as well.
        pending.has_lines = 1;
    }

    // The layer is fixed at 7, which RecordFieldsAndVertexCount expects to find in the result.
    std::optional<TessellatedGeometry> flush(std::array<float, 4> color = {0, 0, 0, 1}, std::uint32_t order = 1) {
        return tessellate_line_batch(pending, clip, color, 7, order, arena);
    }
};

// Brings the index list into a form that does not depend on drawing order or direction. A set also
// swallows repeated segments, so tests that care about duplicates compare the index count too.
std::set<Segment> segments_of(const TessellatedGeometry& g) {
    std::set<Segment> out;
    EXPECT_EQ(g.indices.size() % 2, 0u);
    for (std::size_t i = 0; i + 1 < g.indices.size(); i += 2) {
        Point a{g.vertices.at(g.indices[i]).x, g.vertices.at(g.indices[i]).y};
        Point b{g.vertices.at(g.indices[i + 1]).x, g.vertices.at(g.indices[i + 1]).y};
        // Puts the end with the smaller y first, and for equal y the one with the smaller x.
        // Expected segments must be written the same way round: (30, 10) to (10, 30), not the
        // reverse.
        if (std::tie(b.y, b.x) < std::tie(a.y, a.x)) std::swap(a, b);
        out.insert({a.x, a.y, b.x, b.y});
    }
    return out;
}

TEST(LineFlush, VisiblePiecesUnderTheClip) {
    // The line from (40, 10) to (60, 30) gains as much in x as in y, so it reaches the edge x = 50
    // at y = 20.
    const ClipPolygon left_half{{{0, 0}, {50, 0}, {50, 100}, {0, 100}}};
    // The slanted side is x + y = 100. The line (10 + 80t, 10 + 20t) meets it at t = 0.8, which is
    // the point (74, 26).
    const ClipPolygon triangle{{{0, 0}, {100, 0}, {0, 100}}};
    struct Case {
        const char* name;
        std::vector<ClipPolygon> clips;
        std::vector<Polyline> lines;
        std::set<Segment> expected;  // empty: the flush draws nothing
    };
    // In the even-odd case the contour goes round the strip from x = 0 to 40 twice, so its winding
    // is even and only x from 40 to 100 stays visible. The line from (60, 10) to (20, 50) is
    // therefore cut at (40, 30).
    const std::vector<Case> cases = {
        {"one segment inside", {PAGE}, {{{{10, 10}, {20, 30}}}}, {{10, 10, 20, 30}}},
        {"outside the clip", {PAGE}, {{{{110, 10}, {120, 30}}}, {{{-5, -5}, {-1, 200}}}}, {}},
        {"no clip at all draws everything", {}, {{{{-10, 10}, {20, 300}}}}, {{-10, 10, 20, 300}}},
        {"cut where it leaves the clip", {left_half}, {{{{40, 10}, {60, 30}}}}, {{40, 10, 50, 20}}},
        {"cut between scanlines by a slanted clip edge", {triangle}, {{{{10, 10}, {90, 30}}}}, {{10, 10, 74, 26}}},
        {"along a clip edge", {left_half}, {{{{50, 10}, {50, 40}}}}, {{50, 10, 50, 40}}},
        {"two identical edges draw once", {PAGE}, {{{{10, 10}, {20, 30}}}, {{{10, 10}, {20, 30}}}},
         {{10, 10, 20, 30}}},
        {"a line starting on another with its slope joins its ring", {PAGE},
         {{{{10, 10}, {50, 50}}}, {{{30, 30}, {40, 40}}}}, {{10, 10, 50, 50}}},
        {"collinear pieces have no joint", {PAGE}, {{{{10, 10}, {20, 20}, {30, 30}}}}, {{10, 10, 30, 30}}},
        {"horizontal half inside", {left_half}, {{{{20, 50}, {80, 50}}}}, {{20, 50, 50, 50}}},
        {"horizontal along a horizontal clip edge", {PAGE}, {{{{20, 0}, {80, 0}}}}, {{20, 0, 80, 0}}},
        {"overlapping horizontals are one run", {PAGE}, {{{{20, 50}, {60, 50}}}, {{{40, 50}, {80, 50}}}},
         {{20, 50, 80, 50}}},
        {"horizontal touching the clip only at its end", {left_half}, {{{{50, 50}, {80, 50}}}}, {}},
        {"crossing lines", {PAGE}, {{{{10, 10}, {30, 30}}}, {{{30, 10}, {10, 30}}}},
         {{10, 10, 30, 30}, {30, 10, 10, 30}}},
        {"even-odd hole", {{{{0, 0}, {100, 0}, {100, 100}, {0, 100}, {0, 0}, {40, 0}, {40, 100}, {0, 100}}, even_odd_rule}},
         {{{{20, 50}, {80, 50}}}, {{{60, 10}, {20, 50}}}}, {{40, 50, 80, 50}, {60, 10, 40, 30}}},
    };
    for (const Case& c : cases) {
        LineScene scene(c.clips);
        for (const Polyline& line : c.lines) scene.add(line);
        const auto g = scene.flush();
        if (c.expected.empty()) {
            // A batch with nothing visible has to give no geometry at all, not geometry with empty
            // lists.
            EXPECT_FALSE(g.has_value()) << c.name;
        } else {
            EXPECT_TRUE(g.has_value()) << c.name;
            // The check above lets the test go on after a failure, so the optional must be tested
            // before it is read.
            if (g) {
                EXPECT_EQ(segments_of(*g), c.expected) << c.name;
            }
        }
        // The tessellator is back to the clip's line part, without lines.
        EXPECT_EQ(scene.pending.line.edges.size(), scene.clip.line.edges.size()) << c.name;
        EXPECT_EQ(scene.pending.line.rules.size(), scene.clip.line.rules.size()) << c.name;
        EXPECT_FALSE(scene.pending.has_lines) << c.name;
    }
}

// Several batches go through one scene, which works because each flush takes pending back to the
// clip's state.
TEST(LineFlush, RecordFieldsAndVertexCount) {
    LineScene scene({PAGE});
    scene.add({{{10, 10}, {20, 30}}});
    // The order is 2^24 + 5: blend_mode_z comes out as 5, while the geometry's own order field
    // keeps the full number.
    const auto g = scene.flush({1, 0, 0.5f, 0.3f}, 16777221);
    ASSERT_TRUE(g);
    ASSERT_EQ(g->vertices.size(), 2u);
    EXPECT_EQ(g->indices, (std::vector<std::uint32_t>{0, 1}));
    const ColorVertex& v = g->vertices[0];
    // The vertex colour is opaque although the alpha passed in is 0.3, which survives only in the
    // geometry's colour. The 0.5 becomes 128.
    EXPECT_EQ(color_bytes(v.color), (std::array<std::uint8_t, 4>{255, 0, 128, 255}));
    EXPECT_EQ(v.blend_mode_z, 5u);
    EXPECT_EQ(g->order, 16777221u);
    EXPECT_EQ(g->layer, 7u);
    EXPECT_EQ(g->color, (std::array<float, 4>{1, 0, 0.5f, 0.3f}));
    // Smallest x and y, then largest x and y.
    EXPECT_EQ(g->bbox, (std::array<float, 4>{10, 10, 20, 30}));

    // A closed square: four segments written together, four vertices.
    scene.add({{{10, 10}, {40, 10}, {40, 40}, {10, 40}}, true});
    const auto square = scene.flush();
    ASSERT_TRUE(square);
    // The eight indices refer to four vertices, so neighbouring sides share their corners.
    EXPECT_EQ(square->vertices.size(), 4u);
    EXPECT_EQ(segments_of(*square).size(), 4u);
    EXPECT_EQ(square->indices.size(), 8u);

    // Two chains ending in one point record it once.
    scene.add({{{10, 10}, {20, 30}, {30, 10}}});
    const auto vee = scene.flush();
    ASSERT_TRUE(vee);
    // The two lines have four ends, but both run down to (20, 30), which leaves three vertices.
    EXPECT_EQ(vee->vertices.size(), 3u);

    // Nothing stroked since the last flush.
    EXPECT_FALSE(scene.flush());
}

TEST(LineFlush, SweepFailureSpoilsOnlyItsBatch) {
    LineScene scene({PAGE});
    // Pushed directly, so that the NaN in the upper point and in the slope reaches the sweep.
    scene.pending.line.edges.push(TessEdge{{NaN, 10}, {20, 30}, NO_RULE, NaN, 1});
    // A sound line in the same batch, which is lost along with the bad edge.
    scene.add({{{10, 10}, {20, 30}}});
    // panic_message would return a message if the failure got out of flush; the inner check wants
    // a flush without geometry.
    const auto failed = testing::panic_message([&] { EXPECT_FALSE(scene.flush()); });
    EXPECT_FALSE(failed) << "contained by the flush";
    // The same line now draws in full, which shows that the failed flush also cleared the bad edge
    // out of pending.
    scene.add({{{10, 10}, {20, 30}}});
    const auto next = scene.flush();
    ASSERT_TRUE(next);
    EXPECT_EQ(segments_of(*next), (std::set<Segment>{{10, 10, 20, 30}}));
}

// Chains are lists of vertex indices, and those sharing an end index are joined. The result holds
// two indices for each segment.
TEST(LineFlush, ChainsOfOnePolylineAreWrittenTogether) {
    using Chains = std::vector<std::vector<std::uint64_t>>;
    struct Case {
        const char* name;
        Chains chains;
        std::vector<std::uint32_t> expected;
    };
    // In these cases a joined polyline stands where the chain it begins with stood. In the second
    // one {0, 1} comes after {5, 6}, so the pair 5, 6 is written first and then 0, 1, 1, 2.
    const std::vector<Case> cases = {
        {"end to start", {{0, 1}, {5, 6}, {1, 2}}, {0, 1, 1, 2, 5, 6}},
        {"in front, first chain written in its order", {{1, 2}, {5, 6}, {0, 1}}, {5, 6, 0, 1, 1, 2}},
        {"joins two polylines", {{0, 1}, {2, 3}, {5, 6}, {1, 2}}, {0, 1, 1, 2, 2, 3, 5, 6}},
        {"joins against the grain", {{1, 0}, {2, 3}, {5, 6}, {1, 2}}, {1, 0, 1, 2, 2, 3, 5, 6}},
        {"closes a ring", {{0, 1}, {1, 2}, {2, 0}, {7, 8}}, {0, 1, 1, 2, 2, 0, 7, 8}},
        {"one-point chain writes nothing", {{4}, {0, 1, 2}}, {0, 1, 1, 2}},
    };
    for (const Case& c : cases) {
        std::vector<std::span<const std::uint64_t>> spans;
        for (const auto& chain : c.chains) spans.emplace_back(chain);
        // The second argument is larger than each index used in the cases.
        const auto indices = join_line_chains(spans, 10);
        // Pairs are compared as a sequence of unordered segments.
        ASSERT_EQ(indices.size(), c.expected.size()) << c.name;
        for (std::size_t i = 0; i < indices.size(); i += 2) {
            // minmax lets a segment run either way, while the order of the segments must match.
            EXPECT_EQ(std::minmax(indices[i], indices[i + 1]), std::minmax(c.expected[i], c.expected[i + 1]))
                << c.name << " pair " << i / 2;
        }
    }
}

// Takes a dashed line of zero width from the sampler through the stroker to the line flush. Only
// the line part of the clip gets the page polygon, since the solid part is not flushed here.
TEST(LineFlush, DashedHairlineFromTheStroker) {
    Arena arena = Arena::with_chunk(4096);
    ClipState clip(arena);
    clip.line.rules.push(WindingRule{nonzero_rule, 0, 1, 0});
    LineTessellator::add_contour(clip.line, PAGE.points, 0);
    ClipState pending(arena);
    copy_clip_state(pending, clip, arena);
    PathSampler sampler(pending, Matrix{}, false);
    sampler.moveto(-10, 50);
    sampler.lineto(110, 50);
    const float dashes[] = {10, 10};
    stroke_sampled_path(pending, StrokeOptions{0, 0, 0, 10, 0, 2, dashes}, Matrix{}, Matrix{}, false);
    // The edges must have gone to the line part alone, leaving the solid part as it was copied
    // from the clip.
    EXPECT_TRUE(pending.solid.edges.size() == clip.solid.edges.size()) << "width 0: no outline";
    const auto g = tessellate_line_batch(pending, clip, {0, 0, 0, 1}, 0, 1, arena);
    ASSERT_TRUE(g);
    // Dashes at -10, 10, ..., 90: the first is clipped to 0..0 and drawn nowhere.
    std::set<Segment> expected;
    // Gives five segments, from 10 to 20 up to 90 to 100. The last stretch of the path, 100 to
    // 110, falls into a gap.
    for (float x = 10; x < 100; x += 20) expected.insert({x, 50, x + 10, 50});
    EXPECT_EQ(segments_of(*g), expected);
}

// ---- Random lines under random clips, against a brute-force inside test ------------------------

double distance_to_segment(double px, double py, Point a, Point b) {
    // Widened to double before subtracting, so the reference value is finer than the float
    // geometry it judges.
    const double dx = double(b.x) - a.x, dy = double(b.y) - a.y;
    const double length2 = dx * dx + dy * dy;
    double s = length2 > 0 ? ((px - a.x) * dx + (py - a.y) * dy) / length2 : 0;
    // Clamping makes points beyond an end measure to that end. A segment of no length has s = 0
    // and measures to its single point.
    s = std::clamp(s, 0.0, 1.0);
    return std::hypot(px - (a.x + s * dx), py - (a.y + s * dy));
}

// Random polylines and clip polygons; on a coarse grid, many edges share end points, overlap and
// meet the clip's edges exactly.
void check_random_lines(std::uint32_t seeds, float grid) {
    // Allows for rounding where float lines are cut. Samples this close to a clip edge are not
    // judged, since either answer could be right.
    constexpr double NEAR = 1e-2;
    int checked = 0;
    for (std::uint32_t seed = 0; seed < seeds; ++seed) {
        // A generator of its own for each seed means that the seed in a failure message is enough
        // to repeat the case.
        std::mt19937 rng(seed);
        std::uniform_real_distribution<float> uniform(-20, 120);
        auto coordinate = [&](std::mt19937& r) {
            const float v = uniform(r);
            // With grid 20, a value of 47 becomes 2.35, then 2, then 40. Grid 0 leaves the value
            // as it is.
            return grid > 0 ? std::round(v / grid) * grid : v;
        };
        std::uniform_int_distribution<int> count(3, 6);
        std::vector<ClipPolygon> clips = {PAGE};
        ClipPolygon shape;
        for (int i = count(rng); i > 0; --i) shape.points.push_back({coordinate(rng), coordinate(rng)});
        // Odd seeds use the even-odd rule, so both rules are tried on shapes that may cross
        // themselves.
        shape.predicate = seed % 2 ? even_odd_rule : nonzero_rule;
        clips.push_back(shape);
        std::vector<Polyline> lines;
        // One to four polylines of two to five points each, every second one closed. A closed one
        // with two points runs there and back over the same segment.
        for (int k = count(rng) - 2; k > 0; --k) {
            Polyline line;
            for (int i = count(rng) - 1; i > 0; --i) line.points.push_back({coordinate(rng), coordinate(rng)});
            line.closed = k % 2 == 0;
            lines.push_back(line);
        }
        // Some axis-aligned pieces too.
        const float h = std::round(coordinate(rng));
        // One horizontal and one vertical piece share h as their fixed coordinate. Values in a
        // braced list are drawn from left to right, so a seed gives the same pieces each time.
        lines.push_back({{{coordinate(rng), h}, {coordinate(rng), h}}});
        lines.push_back({{{h, coordinate(rng)}, {h, coordinate(rng)}}});

        LineScene scene(clips);
        for (const Polyline& line : lines) scene.add(line);
        const auto g = scene.flush();
        std::vector<std::pair<Point, Point>> drawn;
        if (g) {
            for (std::size_t i = 0; i + 1 < g->indices.size(); i += 2) {
                const ColorVertex& a = g->vertices[g->indices[i]];
                const ColorVertex& b = g->vertices[g->indices[i + 1]];
                drawn.push_back({{a.x, a.y}, {b.x, b.y}});
            }
        }
        // Looks at the outlines of all clips, including parts of one outline that lie hidden
        // outside another.
        auto near_boundary = [&](double x, double y) {
            for (const ClipPolygon& clip : clips) {
                for (std::size_t i = 0; i < clip.points.size(); ++i) {
                    if (distance_to_segment(x, y, clip.points[i], clip.points[(i + 1) % clip.points.size()]) < NEAR) {
                        return true;
                    }
                }
            }
            return false;
        };
        // Each polygon is tested alone with its own predicate, and failing one of them is enough
        // to be outside.
        auto inside = [&](double x, double y) {
            for (const ClipPolygon& clip : clips) {
                if (!clip.predicate(testing::FillScene::winding_at({{clip.points}}, x, y))) return false;
            }
            return true;
        };
        auto near_any = [&](double x, double y, const auto& segments) {
            for (const auto& [a, b] : segments) {
                if (distance_to_segment(x, y, a, b) < NEAR) return true;
            }
            return false;
        };
        std::vector<std::pair<Point, Point>> input;
        for (const Polyline& line : lines) {
            const std::size_t n = line.points.size();
            // Walks the edges as LineScene::add does, but drops those with equal ends.
            for (std::size_t i = 0; i + 1 < n + (line.closed ? 1 : 0); ++i) {
                const Point a = line.points[i], b = line.points[(i + 1) % n];
                if (a.x != b.x || a.y != b.y) input.push_back({a, b});  // a point draws nothing
            }
        }
        // Every input point away from the clip's boundary is drawn exactly when it is inside.
        for (const auto& [a, b] : input) {
            // Samples at 1/16 to 15/16 leave out the end points themselves.
            for (int k = 1; k < 16; ++k) {
                const double s = k / 16.0;
                const double x = a.x + s * (double(b.x) - a.x), y = a.y + s * (double(b.y) - a.y);
                if (near_boundary(x, y)) continue;
                // Equality checks both directions: a visible sample that was not drawn fails, and
                // so does a hidden one that was.
                ASSERT_EQ(near_any(x, y, drawn), inside(x, y)) << "grid " << grid << " seed " << seed << " at " << x << ", " << y;
                ++checked;
            }
        }
        // Everything drawn lies on an input line, inside the clip or on its boundary.
        for (const auto& [a, b] : drawn) {
            // The midpoint stands for the whole piece, because the ends may lie exactly on a clip
            // edge. The piece may also run along such an edge, hence the boundary is accepted
            // below.
            const double x = 0.5 * (double(a.x) + b.x), y = 0.5 * (double(a.y) + b.y);
            ASSERT_TRUE(near_any(x, y, input)) << "grid " << grid << " seed " << seed;
            ASSERT_TRUE(near_boundary(x, y) || inside(x, y)) << "grid " << grid << " seed " << seed << " at " << x << ", " << y;
        }
    }
    // Skipped samples could otherwise leave the test with little to compare: 400 seeds must yield
    // more than 8000 checks.
    EXPECT_GT(checked, int(seeds) * 20);
}

TEST(LineFlush, RandomLinesAgreeWithBruteForceClipping) {
    // A failed assertion leaves only the helper, so the run on the grid still takes place after
    // this one fails.
    check_random_lines(400, 0);
    check_random_lines(400, 20);
}

}  // namespace
}  // namespace qx::tess
