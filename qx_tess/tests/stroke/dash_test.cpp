// Dash cursor phases and the pieces a pattern cuts from a polyline, against an f64 brute-force
// walker.
#include "dashes.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>
#include <vector>

namespace qx::tess {
namespace {

TEST(DashCursor, PhasesGiveEntryStateAndRemainingLength) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    struct Case {
        std::vector<float> pattern;
        float phase;
        bool dashes;
        std::uint64_t index;
        bool on;
        float remaining;
    };
    const std::vector<Case> cases = {
        {{3, 2}, 0, true, 0, true, 3},
        {{3, 2}, 5, true, 0, true, 3},    // a whole even pattern
        {{2, 2}, 10, true, 1, false, 2},
        {{3}, 3, true, 0, false, 3},
        {{3}, 4, true, 0, false, 2},      // odd pattern: in the gap
        {{3}, 7.5f, true, 0, true, 1.5f},
        {{3, 2}, 1, true, 0, true, 2},
        {{3, 2}, -1, true, 1, false, 1},
        {{3, 2}, -5, true, 0, true, 3},
        {{3, 2}, -12, true, 1, false, 2},  // two whole passes back, then 2 into the gap
        {{3, 2}, nan, true, 0, true, 3},
        {{3, 2}, inf, true, 0, true, 3},
        {{-2, 4}, 0, true, 0, true, 0},    // behaves as [0, 4]
        {{0, 0}, 0, false, 0, false, 0},
        {{-1, nan}, 3, false, 0, false, 0},
        {{1e-9f, 1e-9f}, 0, false, 0, false, 0},  // nothing longer than the tolerance
        {{}, 0, false, 0, false, 0},
    };
    for (const Case& c : cases) {
        const auto cursor = start_dash_cursor(c.pattern, c.phase);
        ASSERT_EQ(cursor.has_value(), c.dashes) << c.pattern.size() << " phase " << c.phase;
        if (!cursor) continue;
        EXPECT_EQ(cursor->index, c.index) << "phase " << c.phase;
        EXPECT_EQ(cursor->on, c.on) << "phase " << c.phase;
        EXPECT_NEAR(cursor->remaining, c.remaining, 1e-5) << "phase " << c.phase;
    }
}

struct Recorder final : DashSink {
    std::vector<std::vector<Point>> pieces;
    std::vector<Point> dots;
    void piece(std::span<const Point> points) override { pieces.emplace_back(points.begin(), points.end()); }
    void dot(Point at, Point) override { dots.push_back(at); }
};

Recorder dash(const std::vector<Point>& points, bool closed, const std::vector<float>& pattern, float phase) {
    Recorder recorder;
    std::vector<Point> scratch;
    if (auto cursor = start_dash_cursor(pattern, phase)) dash_polyline(points, closed, *cursor, recorder, scratch);
    return recorder;
}

TEST(DashPolyline, PiecesDotsAndClosedPaths) {
    const Recorder line = dash({{0, 0}, {12, 0}}, false, {3, 2}, 0);
    ASSERT_EQ(line.pieces.size(), 3u);
    EXPECT_EQ(line.pieces[0].front().x, 0.0f);
    EXPECT_EQ(line.pieces[0].back().x, 3.0f);
    EXPECT_EQ(line.pieces[1].front().x, 5.0f);
    EXPECT_EQ(line.pieces[1].back().x, 8.0f);
    EXPECT_EQ(line.pieces[2].back().x, 12.0f);  // cut by the end of the path

    const Recorder dots = dash({{0, 0}, {12, 0}}, false, {0, 4}, 0);
    EXPECT_TRUE(dots.pieces.empty());
    ASSERT_EQ(dots.dots.size(), 3u);  // at 0, 4 and 8; the walk is over at 12
    EXPECT_EQ(dots.dots[2].x, 8.0f);

    const Recorder square = dash({{0, 0}, {4, 0}, {4, 4}, {0, 4}}, true, {1, 1}, 0);
    ASSERT_EQ(square.pieces.size(), 8u);  // all four sides, the closing one included
    EXPECT_EQ(square.pieces.back().back().x, 0.0f);
    EXPECT_EQ(square.pieces.back().back().y, 1.0f);

    // A length ending within the tolerance past a vertex ends on it; the piece turns the corner
    // when it ends further on.
    const Recorder corner = dash({{0, 0}, {4, 0}, {4, 4}}, false, {4.0000001f, 1}, 0);
    EXPECT_EQ(corner.pieces[0].size(), 2u);
    const Recorder turning = dash({{0, 0}, {4, 0}, {4, 4}}, false, {5, 10}, 0);
    ASSERT_EQ(turning.pieces[0].size(), 3u);
    EXPECT_EQ(turning.pieces[0][2].y, 1.0f);
}

// Drawn intervals of arc length [from, to) by an f64 walk of the pattern.
std::vector<std::pair<double, double>> brute_force(double length, const std::vector<float>& pattern, double phase) {
    double period = 0;
    for (float e : pattern) period += sanitized_dash(e);
    std::vector<std::pair<double, double>> drawn;
    // Position of arc length 0 in the pattern: phase, brought into the first period (odd
    // patterns use two periods, since on and off swap).
    const double full = pattern.size() % 2 ? 2 * period : period;
    double at = std::fmod(phase, full);
    if (at < 0) at += full;
    double s = -at;
    for (std::size_t k = 0; s < length; ++k) {
        const double e = sanitized_dash(pattern[k % pattern.size()]);
        if (k % 2 == 0 && e > 0 && s + e > 0) drawn.emplace_back(std::max(s, 0.0), std::min(s + e, length));
        s += e;
    }
    return drawn;
}

TEST(DashPolyline, IntervalsAgreeWithAnF64Walker) {
    std::mt19937 rng(7);
    std::uniform_real_distribution<float> entry(0.5f, 6.0f);
    std::uniform_real_distribution<float> phase(-30.0f, 30.0f);
    std::uniform_int_distribution<int> count(1, 5);
    for (int seed = 0; seed < 2000; ++seed) {
        std::vector<float> pattern(count(rng));
        for (float& e : pattern) e = entry(rng);
        const float p = phase(rng);
        const std::vector<Point> line = {{0, 0}, {40, 0}, {40, 30}};  // length 70, one corner
        const Recorder r = dash(line, false, pattern, p);
        const auto expected = brute_force(70, pattern, p);
        ASSERT_EQ(r.pieces.size(), expected.size()) << "seed " << seed;
        for (std::size_t i = 0; i < expected.size(); ++i) {
            auto arc = [](Point q) { return q.y > 0 ? 40.0 + q.y : double(q.x); };
            EXPECT_NEAR(arc(r.pieces[i].front()), expected[i].first, 1e-3) << "seed " << seed << " piece " << i;
            EXPECT_NEAR(arc(r.pieces[i].back()), expected[i].second, 1e-3) << "seed " << seed << " piece " << i;
        }
    }
}

}  // namespace
}  // namespace qx::tess
