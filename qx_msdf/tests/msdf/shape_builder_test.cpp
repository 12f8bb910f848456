// The path-walk callbacks: which contours and edges a walked path becomes.

#include "qx_msdf/shape_builder.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace qx::msdf {
namespace {

// One callback with its coordinates: M move, L line, Q quad, C cubic, Z close, R rectangle.
struct Step {
    // The letter decides how many floats v must hold: two for M and L, four for Q and R, six for C
    // and none for Z. The walk indexes v without checking its length.
    char op;
    std::vector<float> v;
};

// Feeds all steps to one builder, so the current point and the open contour carry over from step
// to step, as in a real path walk.
ShapeBuilder walk(const std::vector<Step>& steps) {
    ShapeBuilder b;
    for (const Step& s : steps) {
        switch (s.op) {
        case 'M': shape_moveto(nullptr, &b, s.v[0], s.v[1]); break;
        case 'L': shape_lineto(nullptr, &b, s.v[0], s.v[1]); break;
        case 'Q': shape_quadto(nullptr, &b, s.v[0], s.v[1], s.v[2], s.v[3]); break;
        case 'C': shape_curveto(nullptr, &b, s.v[0], s.v[1], s.v[2], s.v[3], s.v[4], s.v[5]); break;
        case 'Z': shape_closepath(nullptr, &b); break;
        case 'R': shape_rectto(nullptr, &b, s.v[0], s.v[1], s.v[2], s.v[3]); break;
        }
    }
    return b;
}

// Each contour as its edge kinds: L linear, Q quadratic, C cubic ("" for an empty contour).
std::vector<std::string> kinds(const Shape& shape) {
    std::vector<std::string> out;
    for (const Contour& c : shape.contours) {
        std::string k;
        for (const EdgeSegment& e : c.edges) {
            // Uses the enum value as an index, so the kinds must stay numbered 0 linear, 1
            // quadratic, 2 cubic.
            k += "LQC"[static_cast<int>(e.kind)];
            // Checked here so that every test calling this helper also verifies that new edges
            // start out white.
            EXPECT_EQ(e.color, EdgeColor::WHITE);
        }
        out.push_back(k);
    }
    return out;
}

struct BuildCase {
    const char* name;
    std::vector<Step> steps;
    std::vector<std::string> contours;
};

class ShapeBuilding : public ::testing::TestWithParam<BuildCase> {};

TEST_P(ShapeBuilding, MakesTheExpectedContours) {
    const BuildCase& c = GetParam();
    ShapeBuilder b = walk(c.steps);
    EXPECT_EQ(kinds(b.shape), c.contours);
    // Every contour that has edges is connected end to start.
    for (const Contour& contour : b.shape.contours) {
        // Starts at the second edge, so empty and single-edge contours pass. The last edge is not
        // compared with the first, because several cases leave their contour open.
        for (std::size_t i = 1; i < contour.edges.size(); ++i) {
            EXPECT_EQ(contour.edges[i - 1].end(), contour.edges[i].start());
        }
    }
}

// A close opens a new empty contour, which shows as a trailing "" unless a later move reuses it. A
// cubic becomes a quadratic when both ends imply the same control: for (0,0) (2,2) (4,2) (6,0),
// 3/2 * (2,2) - 1/2 * (0,0) and 3/2 * (4,2) - 1/2 * (6,0) both give (3,3). The case named Cubic
// gives (0,1.5) and (1.5,1.5), so it stays cubic. Collinear controls reduce a curve to its chord,
// and a chord of zero length leaves no edge.
INSTANTIATE_TEST_SUITE_P(
    Walks, ShapeBuilding,
    ::testing::Values(
        BuildCase{"TwoMovesMakeOneContour", {{'M', {0, 0}}, {'M', {1, 1}}, {'L', {2, 2}}}, {"L"}},
        BuildCase{"CloseRightAfterMoveAddsNothing", {{'M', {0, 0}}, {'Z', {}}}, {""}},
        BuildCase{"LineToCurrentPointAddsNoEdge", {{'M', {0, 0}}, {'L', {0, 0}}, {'L', {1, 0}}}, {"L"}},
        BuildCase{"CloseAtStartAddsNoClosingEdge",
                  {{'M', {0, 0}}, {'L', {1, 0}}, {'L', {1, 1}}, {'L', {0, 0}}, {'Z', {}}},
                  {"LLL", ""}},
        BuildCase{"CloseAddsClosingEdgeAndOpensContour",
                  {{'M', {0, 0}}, {'L', {1, 0}}, {'L', {1, 1}}, {'Z', {}}, {'M', {5, 5}}, {'L', {6, 5}}},
                  {"LLL", "L"}},
        BuildCase{"QuadWithControlOnChordIsLine", {{'M', {0, 0}}, {'Q', {1, 1, 2, 2}}}, {"L"}},
        BuildCase{"QuadBackToStartIsDropped", {{'M', {0, 0}}, {'Q', {1, 1, 0, 0}}}, {""}},
        BuildCase{"Quad", {{'M', {0, 0}}, {'Q', {1, 1, 2, 0}}}, {"Q"}},
        BuildCase{"CubicWithCollinearControlsIsLine", {{'M', {0, 0}}, {'C', {1, 0, 2, 0, 3, 0}}}, {"L"}},
        BuildCase{"ElevatedQuadraticIsQuad", {{'M', {0, 0}}, {'C', {2, 2, 4, 2, 6, 0}}}, {"Q"}},
        BuildCase{"ClosedCollinearCubicLoopIsDropped", {{'M', {0, 0}}, {'C', {1, 1, 2, 2, 0, 0}}}, {""}},
        BuildCase{"ClosedCubicLoopIsKept", {{'M', {0, 0}}, {'C', {1, 0, 1, 1, 0, 0}}}, {"C"}},
        BuildCase{"Cubic", {{'M', {0, 0}}, {'C', {0, 1, 2, 1, 3, 0}}}, {"C"}},
        BuildCase{"FlatRectanglesAddNothing", {{'R', {0, 0, 0, 1}}, {'R', {0, 2, 1, 2}}}, {}},
        BuildCase{"RectangleReusesEmptyContour", {{'M', {0, 0}}, {'R', {0, 0, 1, 1}}}, {"LLLL"}},
        BuildCase{"MoveAfterRectangleOpensContour",
                  {{'R', {0, 0, 1, 1}}, {'M', {5, 5}}, {'L', {6, 5}}},
                  {"LLLL", "L"}},
        BuildCase{"RectangleAfterEdgesOpensContour",
                  {{'M', {5, 5}}, {'L', {6, 5}}, {'R', {0, 0, 1, 1}}},
                  {"L", "LLLL"}}),
    [](const auto& info) { return std::string(info.param.name); });

// The four numbers are two opposite corners, not a corner and a size. Counter-clockwise is meant
// with y up, which is what a winding of 1 stands for.
TEST(ShapeBuilding, RectangleRunsCounterClockwiseFromFirstCorner) {
    ShapeBuilder b = walk({{'R', {1, 2, 4, 6}}});
    ASSERT_EQ(b.shape.contours.size(), 1u);
    const auto& e = b.shape.contours[0].edges;
    ASSERT_EQ(e.size(), 4u);
    EXPECT_EQ(e[0].start(), (Vector2{1, 2}));
    EXPECT_EQ(e[1].start(), (Vector2{4, 2}));
    EXPECT_EQ(e[2].start(), (Vector2{4, 6}));
    EXPECT_EQ(e[3].start(), (Vector2{1, 6}));
    EXPECT_EQ(e[3].end(), (Vector2{1, 2}));
    EXPECT_EQ(b.shape.contours[0].winding(), 1);
    // The rectangle ends where it began, so a segment drawn next would start from its first
    // corner.
    EXPECT_EQ(b.current_point, (Vector2{1, 2}));
}

TEST(ShapeBuilding, CurvesKeepTheirPointsAndMoveTheCurrentPoint) {
    // The quadratic names no start, so it must continue from (6,0), where the cubic ended.
    ShapeBuilder b = walk({{'M', {0, 0}}, {'C', {2, 2, 4, 2, 6, 0}}, {'Q', {7, 1, 8, 0}}, {'Z', {}}});
    // Asserted, since the checks below index three edges. The L is the closing line from (8,0)
    // back to (0,0).
    ASSERT_EQ(kinds(b.shape), (std::vector<std::string>{"QQL", ""}));
    const auto& e = b.shape.contours[0].edges;
    EXPECT_EQ(e[0].p[1], (Vector2{3, 3}));  // the quadratic control of the elevated cubic
    EXPECT_EQ(e[1].p[1], (Vector2{7, 1}));
    EXPECT_EQ(e[2].end(), (Vector2{0, 0}));
    EXPECT_EQ(b.current_point, (Vector2{0, 0}));
}

}  // namespace
}  // namespace qx::msdf
