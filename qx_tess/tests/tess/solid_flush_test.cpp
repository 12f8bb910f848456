// The solid sweep and flush on small scenes whose answer is known.
#include "fill_fixture.hpp"
#include "panic_expect.hpp"
#include "solid_sweep.hpp"

#include <gtest/gtest.h>

#include <limits>

namespace qx::tess::testing {
namespace {

// Tessellates small scenes with hand-computable areas and compares the resulting triangles with
// those areas. Whole scenes go through FillScene, which also gives a second area to compare
// against. Lower-level tests fill the lists themselves: a winding rule is pushed first, then
// add_contour adds edges under that rule's position in the list, and then the sweep or the batch
// flush runs. The flush tests also look at what remains in the pending state afterwards, because
// the next batch starts from it.
std::vector<Point> rect(float x0, float y0, float x1, float y1) { return {{x0, y0}, {x1, y0}, {x1, y1}, {x0, y1}}; }

// Sums triangle_area without taking absolute values, so a reversed triangle lowers the total and
// overlapping triangles raise it. No geometry counts as 0, which lets cases with an empty result
// share the same comparison.
double total_area(const std::optional<TessellatedGeometry>& g) {
    double area = 0;
    if (g) {
        for (std::size_t t = 0; t < g->indices.size() / 3; ++t) area += triangle_area(*g, t);
    }
    return area;
}

// Checks the sum, the sign of the single triangles and the presence of a result, since a correct
// sum alone could hide a reversed triangle balanced by an overlap.
TEST(SolidFlush, FillRulesClipsAndOverlaps) {
    const Polygon square_a{{rect(0, 0, 10, 10)}};
    const Polygon square_b{{rect(5, 5, 15, 15)}};
    struct Case {
        const char* name;
        std::vector<Polygon> polygons;
        double area;
    };
    // The areas follow from simple sums. The two squares share a 5 by 5 corner: nonzero counts it
    // once, 100 + 100 - 25 = 175, while even-odd drops it, 150. The hole leaves 100 - 36 = 64, and
    // the notch in the prongs and legs takes 2 * 5 / 2 = 5 from 100. Two clips intersect, leaving
    // x 0..5 and y 5..10, so 25.
    const std::vector<Case> cases = {
        {"triangle", {Polygon{{{{5, 0}, {10, 10}, {0, 10}}}}}, 50},
        {"two squares of one set, nonzero", {Polygon{{rect(0, 0, 10, 10), rect(5, 5, 15, 15)}}}, 175},
        {"two squares of one set, even-odd", {Polygon{{rect(0, 0, 10, 10), rect(5, 5, 15, 15)}, even_odd_rule}}, 150},
        {"two overlapping items", {square_a, square_b}, 175},
        {"hole, opposite direction", {Polygon{{rect(0, 0, 10, 10), {{2, 2}, {2, 8}, {8, 8}, {8, 2}}}}}, 64},
        {"clip covering the left half", {square_a, Polygon{{rect(-5, -5, 5, 15)}, nonzero_rule, true}}, 50},
        {"two clips and an item",
         {square_a, Polygon{{rect(-5, -5, 5, 15)}, nonzero_rule, true}, Polygon{{rect(-5, 5, 20, 20)}, nonzero_rule, true}},
         25},
        {"clip only", {Polygon{{rect(0, 0, 10, 10)}, nonzero_rule, true}}, 0},
        {"item outside the clip", {square_a, Polygon{{rect(20, 20, 30, 30)}, nonzero_rule, true}}, 0},
        {"bow tie, nonzero", {Polygon{{{{0, 0}, {10, 10}, {10, 0}, {0, 10}}}}}, 50},
        {"bow tie, even-odd", {Polygon{{{{0, 0}, {10, 10}, {10, 0}, {0, 10}}}, even_odd_rule}}, 50},
        {"prongs joining (merge)", {Polygon{{{{0, 0}, {4, 0}, {5, 5}, {6, 0}, {10, 0}, {10, 10}, {0, 10}}}}}, 95},
        {"legs dividing (split)", {Polygon{{{{0, 0}, {10, 0}, {10, 10}, {6, 10}, {5, 5}, {4, 10}, {0, 10}}}}}, 95},
        {"positive stroke rule", {Polygon{{{{0, 0}, {0, 10}, {10, 10}, {10, 0}}}, positive_rule}}, 100},
        {"negative rule, other direction", {Polygon{{{{0, 0}, {0, 10}, {10, 10}, {10, 0}}}, negative_rule}}, 0},
    };
    for (const Case& c : cases) {
        FillScene scene{c.polygons};
        Arena arena = Arena::with_chunk(4096);
        const auto geometry = scene.tessellate(arena);
        EXPECT_NEAR(total_area(geometry), c.area, 1e-4) << c.name;
        // Checks the table's own number by a second route, so a wrong expectation can be told from
        // a wrong sweep.
        EXPECT_NEAR(scene.filled_area(), c.area, 1e-4) << c.name << " (brute force)";
        if (geometry) {
            for (std::size_t t = 0; t < geometry->indices.size() / 3; ++t) {
                EXPECT_GT(triangle_area(*geometry, t), 0.0) << c.name;
            }
        }
        // A scene that fills nothing must give an empty optional, not a geometry without
        // triangles.
        EXPECT_EQ(geometry.has_value(), c.area > 0) << c.name;
    }
}

// Checks the sweep's output before it is cut into triangles: vertex order, chain side and the
// state left in the rules.
TEST(SolidSweep, ContoursOfSimpleShapes) {
    struct Case {
        const char* name;
        std::vector<Point> points;
        std::vector<ContourVertex> first_contour;
        std::size_t contours;
    };
    using enum ContourSide;
    // Vertices are expected by rising y, and by rising x where y is equal. In the last case the
    // points (1, 0) and (1, 1) lie on straight sides and drop out, so six input points give four
    // vertices.
    const std::vector<Case> cases = {
        {"triangle: top, chains, bottom", {{5, 0}, {10, 10}, {0, 8}}, {{5, 0, Left}, {0, 8, Left}, {10, 10, Left}}, 1},
        {"trapezoid with a horizontal top", {{2, 0}, {8, 0}, {10, 5}, {0, 5}},
         {{2, 0, Left}, {8, 0, Right}, {0, 5, Left}, {10, 5, Right}}, 1},
        {"two squares side by side", {{0, 0}, {1, 0}, {2, 0}, {2, 1}, {1, 1}, {0, 1}},
         {{0, 0, Left}, {2, 0, Right}, {0, 1, Left}, {2, 1, Right}}, 1},
    };
    for (const Case& c : cases) {
        Arena arena = Arena::with_chunk(4096);
        ClipState pending(arena);
        pending.solid.rules.push(WindingRule{});
        SolidTessellator::add_contour(pending.solid, c.points, 0);
        const ContourList contours = sweep_edges(pending.solid.edges.span(), pending.solid.rules, arena);
        // Must stop the test on a mismatch, because contours[0] is read next; the size check below
        // guards the indexing of first_contour in the same way.
        ASSERT_EQ(contours.size(), c.contours) << c.name;
        const auto& v = contours[0].vertices;
        ASSERT_EQ(v.size(), c.first_contour.size()) << c.name;
        for (std::size_t i = 0; i < v.size(); ++i) {
            EXPECT_EQ(v[i].x, c.first_contour[i].x) << c.name << " vertex " << i;
            EXPECT_EQ(v[i].y, c.first_contour[i].y) << c.name << " vertex " << i;
            EXPECT_EQ(v[i].side, c.first_contour[i].side) << c.name << " vertex " << i;
        }
        // The contours are closed, so the deltas met on the way across cancel out. A count other
        // than zero here would mean that an edge was entered into the rule but not taken out
        // again.
        for (const WindingRule& rule : pending.solid.rules) {
            EXPECT_EQ(rule.winding, 0) << c.name;
            EXPECT_EQ(rule.inside, 0) << c.name;
        }
    }
}

// With equal directions the winding inside is 2 in size, still nonzero, so the area is 10 * 10 / 2
// = 50 and not 100. With opposite directions it is 0 and nothing is filled.
TEST(SolidSweep, EdgesFromOnePointWithOneSlopeShareARing) {
    // Two coincident triangles of one nonzero set: their deltas add up, the area counts once.
    FillScene scene{{Polygon{{{{0, 0}, {10, 10}, {0, 10}}, {{0, 0}, {10, 10}, {0, 10}}}}}};
    Arena arena = Arena::with_chunk(4096);
    EXPECT_NEAR(total_area(scene.tessellate(arena)), 50, 1e-6);
    // The same with opposite directions cancels.
    FillScene cancel{{Polygon{{{{0, 0}, {10, 10}, {0, 10}}, {{0, 0}, {0, 10}, {10, 10}}}}}};
    EXPECT_FALSE(cancel.tessellate(arena));
}

TEST(SolidSweep, CrossingPlacedJustAboveTheNextScanline) {
    // Two edges that cross at y = 1 exactly between scanlines 0 and 1 (1 is an end of neither):
    // the crossing goes to the largest float below 1.
    EXPECT_EQ(std::nextafter(1.0f, 0.0f), 0.99999994f);
    // The diagonals (0, 0)-(2, 2) and (2, 0)-(0, 2) meet at (1, 1). The filled parts are the
    // triangle above the crossing, 1, the one below it, 1, and the 2 by 1 rectangle under that, 4
    // in all. Moving the crossing by about 6e-8 stays far inside the tolerance.
    FillScene scene{{Polygon{{{{0, 0}, {2, 2}, {2, 3}, {0, 3}, {0, 2}, {2, 0}}}, even_odd_rule}}};
    Arena arena = Arena::with_chunk(4096);
    const auto geometry = scene.tessellate(arena);
    EXPECT_NEAR(total_area(geometry), scene.filled_area(), 1e-5);
}

TEST(SolidFlush, SquareVerticesColourAndBoundingBox) {
    Arena arena = Arena::with_chunk(4096);
    ClipState pending(arena);
    ClipState clip(arena);
    pending.solid.rules.push(WindingRule{});
    SolidTessellator::add_contour(pending.solid, rect(1, 2, 5, 7), 0);
    const auto g = tessellate_solid_batch(pending, clip, {1, 0, 0.5f, 0.3f}, 9, 16777217u, arena);
    ASSERT_TRUE(g);
    // The two triangles share their diagonal's corners, so six indices refer to four vertices.
    EXPECT_EQ(g->vertices.size(), 4u);
    EXPECT_EQ(g->indices.size(), 6u);
    EXPECT_EQ(g->bbox, (std::array<float, 4>{1, 2, 5, 7}));
    EXPECT_EQ(g->color, (std::array<float, 4>{1, 0, 0.5f, 0.3f}));
    EXPECT_EQ(g->layer, 9u);
    // The geometry keeps the full order value, while the vertices below hold just its low bits:
    // 16777217 - 16777216 = 1.
    EXPECT_EQ(g->order, 16777217u);
    for (const ColorVertex& v : g->vertices) {
        EXPECT_EQ(v.blend_mode_z, 1u);  // 2^24 + 1 keeps only its low 24 bits
        // 0.5 * 255 = 127.5 becomes 128. The alpha byte is 255 although the batch alpha is 0.3;
        // that alpha is found in the geometry's colour instead.
        EXPECT_EQ(color_bytes(v.color), (std::array<std::uint8_t, 4>{255, 0, 128, 255}));
    }
    for (std::size_t t = 0; t < 2; ++t) EXPECT_GT(triangle_area(*g, t), 0.0);
}

TEST(SolidFlush, ColourChannelBytes) {
    // Values outside 0..1 clamp to the nearest end and NaN gives 0. These inputs need handling
    // before the conversion, as C++ leaves turning NaN or an out-of-range float into an integer
    // undefined.
    const std::pair<float, int> cases[] = {{1.2f, 255}, {-0.1f, 0}, {0.5f, 128}, {0.0f, 0}, {1.0f, 255},
                                           {std::numeric_limits<float>::quiet_NaN(), 0}, {1e30f, 255}};
    for (auto [c, byte] : cases) EXPECT_EQ(color_channel_byte(c), byte) << c;
}

TEST(SolidFlush, CollinearChainVerticesMakeNoZeroAreaTriangle) {
    FillScene scene{{Polygon{{{{0, 0}, {4, 0}, {4, 2}, {4, 4}, {4, 6}, {0, 6}}}}}};
    Arena arena = Arena::with_chunk(4096);
    // Collinear input points are merged before the sweep; a chain of crossings on one line still
    // yields only triangles of positive area.
    FillScene crossings{{Polygon{{rect(0, 0, 10, 10)}}, Polygon{{{{5, -2}, {6, -2}, {6, 12}, {5, 12}}}},
                         Polygon{{{{-2, 3}, {12, 3}, {12, 4}, {-2, 4}}}}}};
    // The first scene is a plain 4 by 6 rectangle, 24. The second is the 10 by 10 square plus the
    // ends of two bars sticking out 2 on four sides, 108.
    for (const FillScene* s : {&scene, &crossings}) {
        const auto g = s->tessellate(arena);
        ASSERT_TRUE(g);
        for (std::size_t t = 0; t < g->indices.size() / 3; ++t) EXPECT_GT(std::fabs(triangle_area(*g, t)), 1e-6);
        EXPECT_NEAR(total_area(g), s->filled_area(), 1e-4);
    }
}

TEST(SolidFlush, BatchWithoutItemsReturnsNothingAndKeepsTheClip) {
    Arena arena = Arena::with_chunk(4096);
    ClipState clip(arena);
    // The 1 marks the rule as a clip, which bounds the fill but draws nothing itself.
    clip.solid.rules.push(WindingRule{nonzero_rule, 0, 1, 0});
    SolidTessellator::add_contour(clip.solid, rect(0, 0, 100, 100), 0);
    ClipState pending(arena);
    // The clip has to enter pending before any item, so that its rule takes position 0 and the
    // item added later can use position 1.
    copy_clip_state(pending, clip, arena);
    EXPECT_FALSE(tessellate_solid_batch(pending, clip, {0, 0, 0, 1}, 0, 0, arena));
    EXPECT_EQ(pending.solid.rules.size(), 1u);
    EXPECT_EQ(pending.solid.edges.size(), 4u);
    // An item drawn next is judged against that clip.
    pending.solid.rules.push(WindingRule{});
    SolidTessellator::add_contour(pending.solid, rect(50, 50, 150, 150), 1);
    // The item 50..150 and the clip 0..100 overlap in a 50 by 50 square, 2500.
    EXPECT_NEAR(total_area(tessellate_solid_batch(pending, clip, {0, 0, 0, 1}, 0, 0, arena)), 2500, 1e-3);
    // The flush drops the item's edges and leaves the clip's four, ready for the next batch.
    EXPECT_EQ(pending.solid.edges.size(), 4u);
}

TEST(SolidFlush, InvariantFailureYieldsNothingAndTheNextFlushWorks) {
    Arena arena = Arena::with_chunk(4096);
    ClipState clip(arena);
    ClipState pending(arena);
    pending.solid.rules.push(WindingRule{});
    SolidTessellator::add_contour(pending.solid, rect(0, 0, 4, 4), 0);
    // Written after add_contour so that the NaN reaches the sweep directly in an edge, where
    // ordering it against other values fails.
    pending.solid.edges[1].upper.x = std::numeric_limits<float>::quiet_NaN();  // a broken edge
    std::optional<TessellatedGeometry> broken;
    int reported = 0;
    // Counts panics whose message begins with this text; the comparison adds 1 or 0. The hook
    // holds a reference to the local counter, so it must be reset before the test returns.
    base::set_panic_hook([&](const base::PanicInfo& info) {
        reported += std::string(info.message).rfind("Partial compare for Scalar failed", 0) == 0;
    });
    // No catch scope surrounds this call: the flush has to contain the panic itself and return
    // nothing.
    broken = tessellate_solid_batch(pending, clip, {0, 0, 0, 1}, 0, 0, arena);
    base::set_panic_hook({});
    EXPECT_FALSE(broken);
    EXPECT_EQ(reported, 1);
    // Using position 0 again relies on the failed flush having emptied pending back to the clip,
    // which has no rules here. A leftover NaN edge would spoil this second flush too.
    pending.solid.rules.push(WindingRule{});
    SolidTessellator::add_contour(pending.solid, rect(0, 0, 4, 4), 0);
    EXPECT_NEAR(total_area(tessellate_solid_batch(pending, clip, {0, 0, 0, 1}, 0, 0, arena)), 16, 1e-6);
}

}  // namespace
}  // namespace qx::tess::testing
