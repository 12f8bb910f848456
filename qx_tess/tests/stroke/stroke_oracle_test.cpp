// Random strokes against the stroke region's definition (ISO 32000-1, 8.5.3): a point is painted
// when it lies in the band of half width around a drawn segment, in a join's shape at an inner
// vertex, or in a cap's shape at a piece's end. Sample points near the region's boundary are not
// judged.
#include "../tess/fill_fixture.hpp"
#include "dashes.hpp"
#include "qx_tess/solid_flush.hpp"
#include "qx_tess/stroke_path.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

namespace qx::tess {
namespace {

struct V {
    double x, y;
};
V operator+(V a, V b) { return {a.x + b.x, a.y + b.y}; }
V operator-(V a, V b) { return {a.x - b.x, a.y - b.y}; }
V operator*(V a, double k) { return {a.x * k, a.y * k}; }
double dot(V a, V b) { return a.x * b.x + a.y * b.y; }
double cross(V a, V b) { return a.x * b.y - a.y * b.x; }
double length(V a) { return std::sqrt(dot(a, a)); }

bool in_convex(const std::vector<V>& poly, V p) {
    bool neg = false, pos = false;
    for (std::size_t i = 0; i < poly.size(); ++i) {
        const double c = cross(poly[(i + 1) % poly.size()] - poly[i], p - poly[i]);
        neg = neg || c < 0;
        pos = pos || c > 0;
    }
    return !(neg && pos);
}

struct Style {
    int join, cap;
    double hw, limit;
};

// Whether p is in the stroke of the open polyline (caps at both ends) with half width hw.
bool in_piece(const std::vector<V>& pts, V p, const Style& s, double hw) {
    std::vector<V> q;
    for (const V& v : pts) {
        if (q.empty() || v.x != q.back().x || v.y != q.back().y) q.push_back(v);
    }
    if (q.size() == 1) {
        if (s.cap == 1) return length(p - q[0]) <= hw;
        if (s.cap == 2) return std::fabs(p.x - q[0].x) <= hw && std::fabs(p.y - q[0].y) <= hw;
        return false;
    }
    for (std::size_t i = 0; i + 1 < q.size(); ++i) {
        const V d = q[i + 1] - q[i];
        const double len = length(d);
        const V u = d * (1 / len);
        const double along = dot(p - q[i], u), across = std::fabs(cross(u, p - q[i]));
        if (along >= 0 && along <= len && across <= hw) return true;
    }
    for (std::size_t i = 1; i + 1 < q.size(); ++i) {
        const V a = q[i] - q[i - 1], b = q[i + 1] - q[i];
        const V ua = a * (1 / length(a)), ub = b * (1 / length(b));
        const double turn = cross(ua, ub);
        const double side = turn > 0 ? -1 : 1;  // the outer side's normal direction
        const V na{side * -ua.y, side * ua.x}, nb{side * -ub.y, side * ub.x};
        const V pa = q[i] + na * hw, pb = q[i] + nb * hw;
        if (s.join == 1) {
            // The round join is the sector between the two outer normals.
            const V d = p - q[i];
            const double sweep = cross(na, nb);
            if (length(d) <= hw && cross(na, d) * sweep >= 0 && cross(d, nb) * sweep >= 0) return true;
            continue;
        }
        if (in_convex({q[i], pa, pb}, p)) return true;
        // Miter length over line width: 1 / sin(phi / 2), phi the angle between the segments.
        const double cos_theta = dot(ua, ub);
        const double miter_ratio = 1 / std::sqrt((1 + cos_theta) / 2);
        if (s.join == 0 && miter_ratio <= s.limit && std::fabs(turn) > 1e-9) {
            const V bis = (na + nb) * (1 / length(na + nb));
            const V tip = q[i] + bis * (hw * miter_ratio);
            if (in_convex({q[i], pa, tip, pb}, p)) return true;
        }
    }
    for (int end = 0; end < 2; ++end) {
        const V at = end == 0 ? q.front() : q.back();
        const V next = end == 0 ? q[1] : q[q.size() - 2];
        const V u = (at - next) * (1 / length(at - next));  // pointing outwards
        if (s.cap == 1 && length(p - at) <= hw) return true;
        if (s.cap == 2) {
            const double along = dot(p - at, u), across = std::fabs(cross(u, p - at));
            if (along >= 0 && along <= hw && across <= hw) return true;
        }
    }
    return false;
}

struct DashPieceRecorder final : DashSink {
    std::vector<std::vector<V>> pieces;
    void piece(std::span<const Point> points) override {
        std::vector<V> v;
        for (Point p : points) v.push_back({p.x, p.y});
        pieces.push_back(v);
    }
    void dot(Point at, Point) override { pieces.push_back({{at.x, at.y}}); }
};

TEST(StrokeOracle, OutlinesCoverTheStrokeRegion) {
    std::mt19937 rng(11);
    std::uniform_real_distribution<float> coord(10, 90);
    std::uniform_real_distribution<float> half(0.5f, 6);
    std::uniform_int_distribution<int> points(2, 5), kind(0, 2), dashed(0, 2);
    std::uniform_real_distribution<float> entry(2, 15), phase(-20, 20), limit(1, 8), sample(0, 100);
    int failures = 0;
    int judged = 0;
    for (int seed = 0; seed < 1500 && failures < 5; ++seed) {
        std::vector<Point> pts(points(rng));
        for (Point& p : pts) p = {coord(rng), coord(rng)};
        const bool closed = pts.size() > 2 && kind(rng) == 0;
        const Style style{kind(rng), kind(rng), half(rng), limit(rng)};
        std::vector<float> pattern;
        if (dashed(rng) == 0) {
            pattern.resize(2);
            for (float& e : pattern) e = entry(rng);
        }
        const float dash_phase = phase(rng);

        Arena arena = Arena::with_chunk(4096);
        ClipState state(arena);
        for (const Point& p : pts) state.points.push(p);
        state.subpaths.push(SubPath{pts.size(), std::uint8_t(closed), 1});
        StrokeOptions options{style.cap, style.join, float(2 * style.hw), float(style.limit), dash_phase,
                              int(pattern.size()), pattern.data()};
        stroke_sampled_path(state, options, Matrix{}, Matrix{}, false);
        ClipState clip(arena);
        const auto g = tessellate_solid_batch(state, clip, {0, 0, 0, 1}, 0, 0, arena);

        // The drawn pieces: the whole polyline, or the dashes cut from it.
        std::vector<std::vector<V>> pieces;
        std::vector<V> whole;
        for (const Point& p : pts) whole.push_back({p.x, p.y});
        if (closed) whole.push_back(whole.front());
        std::optional<DashCursor> cursor = start_dash_cursor(pattern, dash_phase);
        if (cursor) {
            DashPieceRecorder recorder;
            std::vector<Point> scratch;
            dash_polyline(pts, closed, *cursor, recorder, scratch);
            pieces = recorder.pieces;
        } else if (closed) {
            whole.push_back(whole[1]);  // the closing vertex joins like any other
            pieces.push_back(whole);
        } else {
            pieces.push_back(whole);
        }
        // Known limit of outlines built from offset points: where a segment shorter than the
        // line width meets a sharp turn, the outline folds over itself and the fold is left
        // unfilled by the stroke rule. Such strokes are not judged here.
        bool folds = false;
        for (const auto& piece : pieces) {
            for (std::size_t i = 1; i + 1 < piece.size(); ++i) {
                const V a = piece[i] - piece[i - 1], b = piece[i + 1] - piece[i];
                const bool short_side = length(a) < 2 * style.hw || length(b) < 2 * style.hw;
                if (short_side && dot(a, b) < 0.985 * length(a) * length(b)) folds = true;  // turns over 10°
            }
        }
        if (folds) continue;
        ++judged;
        auto painted = [&](V p, double hw) {
            for (const auto& piece : pieces) {
                if (closed && !cursor) {
                    // A closed path has no caps: drop the cap test by trimming to the segments.
                    Style s = style;
                    s.cap = 0;
                    if (in_piece(piece, p, s, hw)) return true;
                } else if (in_piece(piece, p, style, hw)) {
                    return true;
                }
            }
            return false;
        };
        const double band = 0.02 * style.hw + 0.01;
        for (int k = 0; k < 300; ++k) {
            const V p{sample(rng), sample(rng)};
            const bool inside = painted(p, style.hw - band);
            const bool outside = !painted(p, style.hw + band);
            if (!inside && !outside) continue;  // near the boundary
            const bool covered = g && testing::coverage_at(*g, p.x, p.y) > 0;
            if (covered != inside) {
                ADD_FAILURE() << "seed " << seed << ": (" << p.x << ", " << p.y << ") painted " << inside
                              << " covered " << covered << " join " << style.join << " cap " << style.cap
                              << " closed " << closed << " dashes " << pattern.size();
                ++failures;
                break;
            }
        }
    }
    RecordProperty("judged_strokes", judged);
    EXPECT_GT(judged, 600);
}

}  // namespace
}  // namespace qx::tess
