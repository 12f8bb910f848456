// Fields of made-up shapes that provoke the generator: either orientation, holes, nested and
// repeated contours, overlaps, self-intersection, curves, slivers and one-corner contours.

#include "edge_coloring.hpp"
#include "field_checks.hpp"
#include "qx_msdf/shape_builder.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <numbers>
#include <string>
#include <vector>

namespace qx::msdf::testing {
namespace {

using Draw = std::function<void(ShapeBuilder&)>;

// Needs at least one point. The close adds the last edge, so the first point must not be listed
// again.
void polygon(ShapeBuilder& b, std::vector<Vector2> points) {
    shape_moveto(nullptr, &b, float(points[0].x), float(points[0].y));
    for (std::size_t i = 1; i < points.size(); ++i) {
        shape_lineto(nullptr, &b, float(points[i].x), float(points[i].y));
    }
    shape_closepath(nullptr, &b);
}

// Both orders start at the same corner and differ only in direction, which decides whether a
// square adds to the winding number or takes from it.
void square(ShapeBuilder& b, double x, double y, double side, bool clockwise = false) {
    if (clockwise) {
        polygon(b, {{x, y}, {x, y + side}, {x + side, y + side}, {x + side, y}});
    } else {
        polygon(b, {{x, y}, {x + side, y}, {x + side, y + side}, {x, y + side}});
    }
}

void circle(ShapeBuilder& b, double cx, double cy, double r) {
    // Control points lie k along the tangent from each quarter point. For r = 1 at the origin, the
    // first quarter runs from (1,0) by (1,0.552) and (0.552,1) to (0,1), counter-clockwise. The
    // last one ends on the very floats of the first move, so closing adds no edge.
    const double k = 0.5522847498 * r;
    auto f = [](double v) { return float(v); };
    shape_moveto(nullptr, &b, f(cx + r), f(cy));
    shape_curveto(nullptr, &b, f(cx + r), f(cy + k), f(cx + k), f(cy + r), f(cx), f(cy + r));
    shape_curveto(nullptr, &b, f(cx - k), f(cy + r), f(cx - r), f(cy + k), f(cx - r), f(cy));
    shape_curveto(nullptr, &b, f(cx - r), f(cy - k), f(cx - k), f(cy - r), f(cx), f(cy - r));
    shape_curveto(nullptr, &b, f(cx + k), f(cy - r), f(cx + r), f(cy - k), f(cx + r), f(cy));
    shape_closepath(nullptr, &b);
}

// One cubic from a point back to it: a contour with a single corner.
void teardrop(ShapeBuilder& b) {
    shape_moveto(nullptr, &b, 0, 0);
    // The control points are not on one line with the origin (their cross product is 2 * -1.5 -
    // 1.5 * 2 = -6), so the builder keeps this curve although it ends where it starts.
    shape_curveto(nullptr, &b, 2, 1.5f, 2, -1.5f, 0, 0);
    shape_closepath(nullptr, &b);
}

// Joins every step-th of evenly spaced points, the first at the top. star(5, 2) visits 0, 2, 4, 1,
// 3. The two numbers must share no factor: 6 and 2 would go round 0, 2, 4 twice and miss the rest.
std::vector<Vector2> star(int points, int step, double radius) {
    std::vector<Vector2> out;
    for (int i = 0; i < points; ++i) {
        double a = std::numbers::pi / 2 + 2 * std::numbers::pi * (i * step % points) / points;
        out.push_back({radius * std::cos(a), radius * std::sin(a)});
    }
    return out;
}

// One row of the table that both parameterized tests draw from. The name becomes part of the
// test's name, so it must be unique and made of letters, digits or underscores.
struct ShapeCase {
    const char* name;
    Draw draw;
    // Checked only by the test that runs prepare_shape; the other one leaves overlapping contours
    // as drawn.
    std::size_t contours_after_resolving;
    // A contour that crosses itself has no inside of its own: only overlap removal sorts it out.
    bool crosses_itself = false;
};

class SyntheticField : public ::testing::TestWithParam<ShapeCase> {};

TEST_P(SyntheticField, FollowsTheNonZeroFillEverywhere) {
    const ShapeCase& c = GetParam();
    for (std::uint32_t glyph_size : {32u, 64u}) {
        // Each size needs a fresh drawing, because the shape is moved out of the builder and then
        // changed.
        ShapeBuilder b;
        c.draw(b);
        // The outline copies the shape as drawn, before preparation touches it. Taken later, it
        // would follow any mistake of the overlap removal and the comparison would miss it.
        Outline outline(b.shape);
        Shape shape = std::move(b.shape);
        prepare_shape(shape);
        EXPECT_EQ(shape.contours.size(), c.contours_after_resolving);
        std::optional<RenderedField> field = render_field(shape, glyph_size);
        // Has to stop the test on failure, since the lines below dereference the field.
        ASSERT_TRUE(field);
        SignErrors errors = check_signs(outline, field->layout, field->image());
        EXPECT_EQ(errors.texel_centres, 0) << "G = " << glyph_size;
        EXPECT_EQ(errors.between_texels, 0) << "G = " << glyph_size;
    }
}

// When overlap removal fails, the generator alone must still follow the fill of overlapping
// contours of either orientation.
class UnresolvedField : public ::testing::TestWithParam<ShapeCase> {};

TEST_P(UnresolvedField, FollowsTheFillWithoutOverlapRemoval) {
    ShapeBuilder b;
    GetParam().draw(b);
    Outline outline(b.shape);
    Shape shape = std::move(b.shape);
    // Closing a path leaves an empty contour behind; it is removed here because prepare_shape is
    // not run.
    std::erase_if(shape.contours, [](const Contour& c) { return c.edges.empty(); });
    // Splitting comes before colouring, so that the three parts of a one-edge contour can get
    // colours of their own.
    shape.normalize();
    edge_coloring_simple(shape, EDGE_ANGLE_THRESHOLD, EDGE_COLORING_SEED);
    std::optional<RenderedField> field = render_field(shape, 32);
    ASSERT_TRUE(field);
    SignErrors errors = check_signs(outline, field->layout, field->image());
    EXPECT_EQ(errors.texel_centres, 0);
    EXPECT_EQ(errors.between_texels, 0);
}

std::vector<ShapeCase> shape_cases() {
    return {
        ShapeCase{"Square", [](ShapeBuilder& b) { square(b, 0, 0, 1); }, 1},
        ShapeCase{"ClockwiseSquare", [](ShapeBuilder& b) { square(b, 0, 0, 1, true); }, 1},
        ShapeCase{"SquareWithHole",
                  [](ShapeBuilder& b) {
                      // The clockwise inner square brings the winding number from 1 down to 0, so
                      // both contours bound the fill and both stay.
                      square(b, 0, 0, 3);
                      square(b, 1, 1, 1, true);
                  },
                  2},
        ShapeCase{"NestedSameWayFillsTheMiddle",
                  [](ShapeBuilder& b) {
                      // Here the inner square raises the number from 1 to 2, which is still
                      // filled, so its outline bounds nothing and goes.
                      square(b, 0, 0, 3);
                      square(b, 1, 1, 1);
                  },
                  1},
        ShapeCase{"SquareDrawnTwice",
                  [](ShapeBuilder& b) {
                      // Inside, the number is 2 and crossing either copy alone leaves 1.
                      // Unresolved, no contour seems to change the fill there, which exercises the
                      // fallback of the distance query.
                      square(b, 0, 0, 1);
                      square(b, 0, 0, 1);
                  },
                  1},
        ShapeCase{"CrossingBars",
                  [](ShapeBuilder& b) {
                      // The bars share the square from (1,1) to (2,2), where the number is 2;
                      // their union is a plus sign with one outline.
                      polygon(b, {{0, 1}, {3, 1}, {3, 2}, {0, 2}});
                      polygon(b, {{1, 0}, {2, 0}, {2, 3}, {1, 3}});
                  },
                  1},
        ShapeCase{"Pentagram", [](ShapeBuilder& b) { polygon(b, star(5, 2, 1.0)); }, 1, true},
        ShapeCase{"OverlappingCircles",
                  [](ShapeBuilder& b) {
                      // The centres are about 0.85 apart, between the difference 0.3 and the sum
                      // 1.7 of the radii, so the circles cross and merge into one outline.
                      circle(b, 0, 0, 1);
                      circle(b, 0.8, 0.3, 0.7);
                  },
                  1},
        ShapeCase{"RingOfCircles",
                  [](ShapeBuilder& b) {
                      // The 0.6 circle vanishes inside the first, and the third spans x from 2 to
                      // 4 without touching it, which leaves two contours.
                      circle(b, 0, 0, 1);
                      circle(b, 0, 0, 0.6);  // same direction: no hole under non-zero
                      circle(b, 3, 0, 1);
                  },
                  2},
        ShapeCase{"Sliver", [](ShapeBuilder& b) { polygon(b, {{0, 0}, {1, 0}, {0.5, 0.03}}); }, 1},
        ShapeCase{"Teardrop", teardrop, 1}};
}

// A pentagram shows why these are left out: its middle has winding 2 from a single contour. The
// distance query takes crossing that contour as a step from 2 to 0, while crossing an inner edge
// really leads to 1, still filled.
std::vector<ShapeCase> cases_without_self_crossing() {
    std::vector<ShapeCase> cases = shape_cases();
    std::erase_if(cases, [](const ShapeCase& c) { return c.crosses_itself; });
    return cases;
}

auto case_name = [](const auto& info) { return std::string(info.param.name); };
INSTANTIATE_TEST_SUITE_P(Shapes, SyntheticField, ::testing::ValuesIn(shape_cases()), case_name);
INSTANTIATE_TEST_SUITE_P(Shapes, UnresolvedField, ::testing::ValuesIn(cases_without_self_crossing()),
                         case_name);


// Colours of the edges that meet at a corner share exactly one channel; no edge feeds a single
// channel.
TEST(EdgeColoring, CornersSeparateColoursByOneSharedChannel) {
    // The list covers contours with many corners, a smooth one without any, and ones with a single
    // corner or two, where colours have the least room to change.
    std::vector<Draw> shapes = {
        [](ShapeBuilder& b) { square(b, 0, 0, 1); },
        [](ShapeBuilder& b) { polygon(b, {{0, 0}, {1, 0}, {0.5, 0.03}}); },
        [](ShapeBuilder& b) { polygon(b, star(7, 3, 1.0)); },
        [](ShapeBuilder& b) { circle(b, 0, 0, 1); },
        teardrop,
        [](ShapeBuilder& b) {  // a lens: two arcs, two corners
            // At (2,0) the first arc arrives along (1,-1) and the second leaves along (-1,-1), a
            // right angle; the other corner is its mirror image.
            shape_moveto(nullptr, &b, 0, 0);
            shape_quadto(nullptr, &b, 1, 1, 2, 0);
            shape_quadto(nullptr, &b, 1, -1, 0, 0);
            shape_closepath(nullptr, &b);
        },
    };
    // Directions are normalized below, so the cross product of two of them is the sine of the
    // turn, and the limit has to be a sine too.
    const double cross_threshold = std::sin(EDGE_ANGLE_THRESHOLD);
    for (std::size_t s = 0; s < shapes.size(); ++s) {
        ShapeBuilder b;
        shapes[s](b);
        Shape shape = std::move(b.shape);
        prepare_shape(shape);
        for (const Contour& contour : shape.contours) {
            for (std::size_t i = 0; i < contour.edges.size(); ++i) {
                // Adding the size before subtracting keeps the unsigned index from wrapping: for
                // edge 0 of 4 it gives 3, the last edge.
                const EdgeSegment& prev = contour.edges[(i + contour.edges.size() - 1) % contour.edges.size()];
                const EdgeSegment& next = contour.edges[i];
                unsigned channels = static_cast<unsigned>(next.color);
                EXPECT_GE(std::popcount(channels), 2) << "shape " << s << " edge " << i;
                // Compares the direction at the end of one edge with that at the start of the
                // next, both along the contour.
                if (is_corner(prev.direction(1).normalized(), next.direction(0).normalized(), cross_threshold)) {
                    unsigned shared = channels & static_cast<unsigned>(prev.color);
                    // Channels 011 and 110 share 010, which is one bit. Two equal colours would
                    // share two and leave the corner unmarked, and so would a colour with all
                    // three channels next to one with two.
                    EXPECT_EQ(std::popcount(shared), 1) << "shape " << s << " corner before edge " << i;
                }
            }
        }
    }
}

}  // namespace
}  // namespace qx::msdf::testing
