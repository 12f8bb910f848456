// The path sampler: sub-paths from moves, lines, curves, rectangles and closes.
#include "qx_tess/path_sampler.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace qx::tess {
namespace {

struct Sampled {
    Arena arena = Arena::with_chunk(4096);
    ClipState state{arena};
};

TEST(PathSampler, RectangleIsOneClosedSubPathOfFourPoints) {
    Sampled s;
    PathSampler sampler(s.state, Matrix{2, 0, 0, 2, 1, 1}, true);
    sampler.rectto(0, 0, 10, 5);
    ASSERT_EQ(s.state.subpaths.size(), 1u);
    EXPECT_EQ(s.state.subpaths[0].end, 4u);
    EXPECT_EQ(s.state.subpaths[0].closed, 1);
    EXPECT_EQ(s.state.points[2].x, 21.0f);  // mapped by the matrix
    EXPECT_EQ(s.state.points[2].y, 11.0f);
}

TEST(PathSampler, MovesClosesAndSegmentsAfterAClose) {
    Sampled s;
    PathSampler sampler(s.state, Matrix{}, true);
    sampler.moveto(1, 1);
    sampler.moveto(2, 2);  // replaces the first move
    sampler.lineto(5, 2);
    sampler.lineto(5, 5);
    sampler.lineto(2, 2);
    sampler.closepath();   // the closing point equal to the start is removed
    sampler.lineto(9, 9);  // starts a new sub-path at the last point
    sampler.moveto(7, 7);  // a lone move
    ASSERT_EQ(s.state.subpaths.size(), 3u);
    EXPECT_EQ(s.state.subpaths[0].end, 3u);
    EXPECT_EQ(s.state.points[0].x, 2.0f);
    EXPECT_EQ(s.state.subpaths[1].end, 5u);
    EXPECT_EQ(s.state.points[3].x, 5.0f);  // the copy of the last point
    EXPECT_EQ(s.state.subpaths[2].has_segment, 0);
    add_sampled_fill(s.state, false, false);
    EXPECT_EQ(s.state.solid.rules.size(), 1u);
    EXPECT_EQ(s.state.solid.edges.size(), 3u);  // only the triangle makes a contour
    EXPECT_TRUE(s.state.points.empty() && s.state.subpaths.empty());
}

TEST(PathSampler, CurvesAreFlattenedToTheTolerance) {
    // A straight cubic samples only its end point.
    Sampled straight;
    PathSampler line(straight.state, Matrix{}, true);
    line.moveto(0, 0);
    line.curveto(1, 1, 2, 2, 3, 3);
    EXPECT_EQ(straight.state.points.size(), 2u);
    // A quarter circle of radius 100: every sampled point lies on the curve, and a smaller
    // tolerance gives more points.
    std::size_t previous = 0;
    for (float tolerance : {1.0f, 0.05f, 0.01f}) {
        Sampled s;
        s.state.tolerance = tolerance;
        PathSampler sampler(s.state, Matrix{}, false);
        const float k = 55.228475f;
        sampler.moveto(100, 0);
        sampler.curveto(100, k, k, 100, 0, 100);
        EXPECT_GT(s.state.points.size(), previous) << tolerance;
        previous = s.state.points.size();
        for (std::size_t i = 1; i < s.state.points.size(); ++i) {
            const Point a = s.state.points[i - 1], b = s.state.points[i];
            const Point mid{(a.x + b.x) / 2, (a.y + b.y) / 2};
            EXPECT_LT(100 - std::hypot(mid.x, mid.y), 2 * tolerance + 0.03f);
        }
    }
}

TEST(PathSampler, HostileCurvesAndTolerancesStillEnd) {
    const float inf = std::numeric_limits<float>::infinity();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    for (float tolerance : {0.0f, -1.0f, nan, inf}) {
        Sampled s;
        s.state.tolerance = tolerance;
        PathSampler sampler(s.state, Matrix{}, true);
        sampler.moveto(0, 0);
        sampler.curveto(1e30f, -1e30f, -1e30f, 1e30f, 5, 5);
        sampler.curveto(inf, nan, 1, 2, 3, 4);
        EXPECT_LT(s.state.points.size(), 200000u) << tolerance;
    }
}

}  // namespace
}  // namespace qx::tess
