/*
 * Turns path commands into sampled points and passes the finished sub-paths to the solid and line
 * tessellators. The commands append to two lists in the shared ClipState, where a sub-path records
 * its exclusive end index and begins where the previous one ends. Curves are subdivided until they
 * are flat within the tolerance, measured after the matrix even when the stored points are
 * unmapped. A moveto has to precede any segment or close, and add_sampled_fill consumes the
 * collected points and empties both lists.
 */
#include "qx_tess/path_sampler.hpp"

#include "qx_base/panic.hpp"

#include <cmath>

namespace qx::tess {

Point Matrix::map(Point p) const {
    const float xa = p.x * a, yc = p.y * c, xb = p.x * b, yd = p.y * d;
    return {xa + yc + e, xb + yd + f};
}

float Matrix::determinant() const {
    const float ad = a * d, bc = b * c;
    return ad - bc;
}

float sanitize_tolerance(float tolerance) {
    // A NaN, infinite, zero or negative tolerance falls back to MIN_TOLERANCE, which is also the
    // floor for finite positive values.
    return std::isfinite(tolerance) && tolerance > 0 ? std::max(tolerance, MIN_TOLERANCE) : MIN_TOLERANCE;
}

PathSampler::PathSampler(ClipState& clip_state, Matrix m, bool device)
    : state(clip_state), matrix(m), device_space(device), tolerance(sanitize_tolerance(clip_state.tolerance)) {}

namespace {

Point quad_point(Point p0, Point p1, Point p2, float t) {
    const float s = 1 - t;
    const float w0 = s * s, w1 = 2 * t * s, w2 = t * t;
    return {w0 * p0.x + w1 * p1.x + w2 * p2.x, w0 * p0.y + w1 * p1.y + w2 * p2.y};
}

Point cubic_point(Point p0, Point p1, Point p2, Point p3, float t) {
    const float s = 1 - t;
    const float w0 = s * s * s, w1 = 3 * t * s * s, w2 = 3 * t * t * s, w3 = t * t * t;
    return {w0 * p0.x + w1 * p1.x + w2 * p2.x + w3 * p3.x, w0 * p0.y + w1 * p1.y + w2 * p2.y + w3 * p3.y};
}

// Distance from r to the line through s and e; NaN for a chord of length 0.
float chord_distance(Point s, Point e, Point r) {
    const float bx = e.x - s.x, by = e.y - s.y;
    // The cross product is the chord length times the distance: for s (0,0), e (4,0) and r (2,3)
    // it is 12, and 12 / 4 gives 3.
    const float cross = by * (s.x - r.x) - bx * (s.y - r.y);
    return std::fabs(cross) / std::sqrt(bx * bx + by * by);
}

// Emits only the interior points of t0..t1, in curve order; the caller emits the end point. The
// first two thirds recurse and the last continues in the loop, so 0..1 is cut at 1/3 and 2/3.
template <class Curve>
void flatten(PathSampler& sampler, const Curve& curve, float t0, float t1, Point s, Point e, int depth) {
    for (;;) {
        if (depth >= MAX_FLATTEN_DEPTH) return;  // deep enough for any finite curve
        const float h = (t1 - t0) / 3;
        const float u = t0 + h;
        const float v = u + h;
        const Point bu = curve(u), bv = curve(v);
        const Point p = sampler.matrix.map(bu), q = sampler.matrix.map(bv);
        // The negated comparisons make a NaN distance count as flat; NaN coordinates would
        // otherwise subdivide down to the depth limit.
        const bool flat = !(sampler.tolerance < chord_distance(s, e, p)) && !(sampler.tolerance < chord_distance(s, e, q));
        if (flat) return;
        flatten(sampler, curve, t0, u, s, p, depth + 1);
        sampler.sample_point(sampler.device_space ? p : bu);
        flatten(sampler, curve, u, v, p, q, depth + 1);
        sampler.sample_point(sampler.device_space ? q : bv);
        t0 = v;
        t1 = v + h;
        s = q;
        ++depth;
    }
}

}  // namespace

void PathSampler::sample_point(Point p) {
    auto& subpaths = state.subpaths;
    auto& points = state.points;
    QX_ASSERT(!subpaths.empty(), "a path segment before any move");
    if (subpaths.back().closed) {
        const Point last = points.back();
        points.push(last);
        subpaths.push(SubPath{points.size(), 0, 0});
    }
    SubPath& current_subpath = subpaths.back();
    // Set before the duplicate check, so even a zero-length segment keeps the next moveto from
    // overwriting this sub-path's point.
    current_subpath.has_segment = 1;
    const Point last = points.back();
    if (last.x == p.x && last.y == p.y) return;
    points.push(p);
    current_subpath.end = points.size();
}

void PathSampler::moveto(float x, float y) {
    current = {x, y};
    const Point p = device_space ? matrix.map(current) : current;
    auto& subpaths = state.subpaths;
    // A sub-path without a segment holds just its moveto's point, so a repeated moveto replaces
    // that point and the end index stays valid.
    if (!subpaths.empty() && !subpaths.back().has_segment) {
        state.points.back() = p;
        return;
    }
    state.points.push(p);
    subpaths.push(SubPath{state.points.size(), 0, 0});
}

void PathSampler::lineto(float x, float y) {
    current = {x, y};
    sample_point(device_space ? matrix.map(current) : current);
}

void PathSampler::curveto(float x1, float y1, float x2, float y2, float x3, float y3) {
    QX_ASSERT(!state.points.empty(), "a path segment before any move");
    // The control points are unmapped, so the start must be too; in device space the stored points
    // are already mapped and current supplies it. This has to be read before current advances to
    // p3.
    const Point p0 = device_space ? current : state.points.back();
    const Point p1{x1, y1}, p2{x2, y2}, p3{x3, y3};
    current = p3;
    const Point chord_start = device_space ? state.points.back() : matrix.map(p0);
    const Point end = matrix.map(p3);
    flatten(*this, [&](float t) { return cubic_point(p0, p1, p2, p3, t); }, 0.0f, 1.0f, chord_start, end, 0);
    sample_point(device_space ? end : p3);
}

void PathSampler::quadto(float x1, float y1, float x2, float y2) {
    QX_ASSERT(!state.points.empty(), "a path segment before any move");
    const Point p0 = device_space ? current : state.points.back();
    const Point p1{x1, y1}, p2{x2, y2};
    current = p2;
    const Point chord_start = device_space ? state.points.back() : matrix.map(p0);
    const Point end = matrix.map(p2);
    flatten(*this, [&](float t) { return quad_point(p0, p1, p2, t); }, 0.0f, 1.0f, chord_start, end, 0);
    sample_point(device_space ? end : p2);
}

void PathSampler::closepath() {
    auto& subpaths = state.subpaths;
    auto& points = state.points;
    QX_ASSERT(!subpaths.empty(), "a close before any move");
    SubPath& current_subpath = subpaths.back();
    current_subpath.closed = 1;
    current_subpath.has_segment = 1;
    const std::uint64_t start = subpaths.size() > 1 ? subpaths[subpaths.size() - 2].end : 0;
    // With a single point, first and last are the same entry, and popping it would leave the
    // sub-path empty.
    if (current_subpath.end - start >= 2) {
        const Point first = points[start];
        const Point last = points.back();
        if (first.x == last.x && first.y == last.y) {
            points.pop();
            --current_subpath.end;
        }
    }
}

// A rectangle of zero height but nonzero width keeps two points: the third corner repeats the
// second, and closepath drops the fourth because it equals the first.
void PathSampler::rectto(float x1, float y1, float x2, float y2) {
    moveto(x1, y1);
    lineto(x2, y1);
    lineto(x2, y2);
    lineto(x1, y2);
    closepath();
}

void clear_sampler(ClipState& state) {
    state.points.clear();
    state.subpaths.clear();
}

void add_sampled_fill(ClipState& state, bool even_odd, bool is_clip) {
    const WindingPredicate predicate = even_odd ? even_odd_rule : nonzero_rule;
    state.solid.rules.push(WindingRule{predicate, 0, std::uint8_t(is_clip), 0});
    // All sub-paths of one fill share this rule index, so their windings accumulate in one counter
    // and an inner contour can cut a hole.
    const std::uint64_t solid_rule = state.solid.rules.size() - 1;
    std::uint64_t line_rule = 0;
    if (is_clip) {
        state.line.rules.push(WindingRule{predicate, 0, 1, 0});
        line_rule = state.line.rules.size() - 1;
    }
    std::uint64_t start = 0;
    for (const SubPath& subpath : state.subpaths) {
        QX_ASSERT(start <= subpath.end && subpath.end <= state.points.size(), "sub-path {}..{} outside {} points",
                  start, subpath.end, state.points.size());
        const std::span<const Point> points{state.points.data + start, subpath.end - start};
        SolidTessellator::add_contour(state.solid, points, solid_rule);
        if (is_clip) LineTessellator::add_contour(state.line, points, line_rule);
        start = subpath.end;
    }
    clear_sampler(state);
}

}  // namespace qx::tess
