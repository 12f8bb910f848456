/*
 * Turns centre-line points into the closed contours of a stroke, pushed as edges with the
 * builder's rule. An open line becomes one contour: a cap, the joins along one side, a cap at the
 * far end and the joins back along the other. A closed one becomes two contours, one per side.
 * start_joins and JoinsIter skip repeated points and yield vertices with their unit normals, which
 * emit_joins and cap turn into builder calls. Points and normals stay in local space, and
 * round_arc measures flatness only after the builder's matrix.
 */
#include "qx_tess/stroke_outline.hpp"

#include "qx_base/panic.hpp"

#include <algorithm>
#include <cmath>
#include <optional>

namespace qx::tess {
namespace {

Point operator+(Point a, Point b) { return {a.x + b.x, a.y + b.y}; }
Point operator-(Point a) { return {-a.x, -a.y}; }
Point operator*(Point a, float k) { return {a.x * k, a.y * k}; }
bool same(Point a, Point b) { return a.x == b.x && a.y == b.y; }

}  // namespace

// The unit direction turned to (dy, -dx): a segment along +x gives (0, -1). The points must
// differ, as equal ones divide by zero and give NaN, hence the skipping of repeats in the callers.
Point segment_normal(Point a, Point b) {
    const float dx = b.x - a.x, dy = b.y - a.y;
    const float k = 1.0f / std::sqrt(dx * dx + dy * dy);
    return {dy * k, -dx * k};
}

void OutlineBuilder::add(Point q) {
    if (!open_) {
        first_ = current_ = q;
        open_ = true;
        return;
    }
    // make_edge may yield nothing; current_ still moves on, so the next edge starts at the true
    // last point.
    if (auto edge = make_edge(current_, q, rule_)) edges_.push(*edge);
    current_ = q;
}

// Adds the edge back to the first point. The next add then starts a new contour; with none open,
// no edge is pushed.
void OutlineBuilder::close() {
    if (open_) {
        if (auto edge = make_edge(current_, first_, rule_)) edges_.push(*edge);
    }
    current_ = first_;
    open_ = false;
}

void OutlineBuilder::offset_pair(Point p, Point a, Point b, float hw) {
    line_to(p + a * hw);
    line_to(p + b * hw);
}

// Pushes both offset points outward by hw along (b.y, -b.x). For the start of a segment along +x,
// a = (0, 1) and b = (0, -1), so the corners are p + hw * (-1, 1) and p + hw * (-1, -1).
void OutlineBuilder::square_pair(Point p, Point a, Point b, float hw) {
    line_to({(a.x + b.y) * hw + p.x, (a.y - b.x) * hw + p.y});
    line_to({(b.x + b.y) * hw + p.x, (b.y - b.x) * hw + p.y});
}

namespace {

struct Arc {
    OutlineBuilder& builder;
    Point p;
    Point v;
    float theta;
    float tolerance;
    int max_depth;
    std::uint64_t pieces = 1;

    Point at(float t) const {
        const float phi = t * theta;
        const float c = std::cos(phi), s = std::sin(phi);
        return builder.ctm().map({p.x + (c * v.x - s * v.y), p.y + (s * v.x + c * v.y)});
    }

    // Adds the points strictly between s and e in order: the left half by recursion, the right
    // half by the next turn of the loop. The caller adds the two ends.
    void subdivide(float t0, float t1, Point s, Point e, int depth) {
        for (; depth < max_depth; ++depth) {
            const float tm = t0 + (t1 - t0) * 0.5f;
            const Point q = at(tm);
            const float ex = e.x - s.x, ey = e.y - s.y;
            const float deviation = std::fabs((s.y - q.y) * ex - (s.x - q.x) * ey) / std::sqrt(ex * ex + ey * ey);
            // Written negated so that NaN, as from a chord of zero length, stops the splitting
            // too.
            if (!(deviation > tolerance)) return;
            subdivide(t0, tm, s, q, depth + 1);
            builder.add(q);
            ++pieces;
            t0 = tm;
            s = q;
        }
    }
};

}  // namespace

void OutlineBuilder::round_arc(Point p, Point a, Point b, float hw, float tolerance) {
    const float cross = a.x * b.y - a.y * b.x;
    const float dot = a.x * b.x + a.y * b.y;
    int max_depth = MAX_ARC_DEPTH;
    // Takes the greatest depth whose 2^depth pieces fit the remaining budget: 5 left gives depth
    // 2, at most 4 pieces. With 0 left the arc is still drawn as one chord.
    if (arc_pieces_left_) {
        while (max_depth > 0 && (std::uint64_t{1} << max_depth) > *arc_pieces_left_) --max_depth;
    }
    // atan2 picks the shorter way round; for a = -b the cross product is +0, so the angle is +pi
    // and a cap bulges away from its segment.
    Arc arc{*this, p, a * hw, std::atan2(cross, dot), sanitize_tolerance(tolerance), max_depth};
    const Point s = ctm_.map(p + arc.v);
    const Point e = ctm_.map(p + b * hw);
    add(s);
    arc.subdivide(0.0f, 1.0f, s, e, 0);
    add(e);
    // The one chord of a spent budget still counts as a piece, so the min keeps the unsigned count
    // from wrapping.
    if (arc_pieces_left_) *arc_pieces_left_ -= std::min(arc.pieces, *arc_pieces_left_);
}

namespace {

// ---- Joins over a point sequence ------------------------------------------------------------

struct Join {
    Point point;
    Point n_in;
    Point n_out;
};

struct JoinsIter {
    std::span<const Point> points;
    std::size_t next;  // index of the next point, points.size() when none
    Point vertex;
    Point n_in;

    std::optional<Join> next_join() {
        while (next < points.size() && same(points[next], vertex)) ++next;
        if (next >= points.size()) return std::nullopt;
        const Point following = points[next++];
        const Point m = segment_normal(vertex, following);
        const Join join{vertex, n_in, m};
        vertex = following;
        n_in = m;
        return join;
    }
};

struct JoinsStart {
    bool degenerate;
    Point p0, p1, n;  // degenerate: the one segment (or point)
    JoinsIter iter;   // joins: first point p0, first normal n
};

// Needs at least one point. Without two successive segments of nonzero length there is no join,
// and the result is degenerate: A A gives a point with normal (1, 0), A B B the segment A to B. A
// A B B C gives a first join at B.
JoinsStart start_joins(std::span<const Point> points) {
    const Point p = points[0];
    std::size_t i = 1;
    while (i < points.size() && same(points[i], p)) ++i;
    if (i >= points.size()) return {true, p, p, {1, 0}, {}};
    const Point q = points[i];
    const Point n = segment_normal(p, q);
    std::size_t j = i + 1;
    while (j < points.size() && same(points[j], q)) ++j;
    if (j >= points.size()) return {true, p, q, n, {}};
    return {false, p, q, n, JoinsIter{points, j, q, n}};
}

void emit_joins(OutlineBuilder& builder, JoinsIter& iter, const OutlineStyle& style) {
    const float hw = style.half_width;
    while (auto join = iter.next_join()) {
        const Point a = join->n_in, b = join->n_out;
        const float c = a.x * b.y - a.y * b.x;
        const float d = a.x * b.x + a.y * b.y;
        bool outer;
        // With these normals a positive cross product puts the offset side on the outside of the
        // turn: +x then +y has normals (0, -1) and (1, 0), c = 1.
        if (c > TURN_TOLERANCE) {
            outer = true;
        } else if (c < -TURN_TOLERANCE) {
            outer = false;
        } else if (!(d < 0)) {
            continue;  // straight: nothing for any join kind
        } else {
            outer = !std::signbit(c);  // reversal
        }
        if (!outer || style.join == LineJoin::Bevel) {
            builder.offset_pair(join->point, a, b, hw);
        } else if (style.join == LineJoin::Round) {
            builder.round_arc(join->point, a, b, hw, style.tolerance);
        } else if (style.limit < 1 || d < style.miter_threshold || !(1 + d > 0)) {
            // The miter length over the stroke width, squared, is 2 / (1 + d), so a limit of 2
            // bevels once d < -0.5. The last test also keeps the division below from a zero
            // divisor at a full reversal.
            builder.offset_pair(join->point, a, b, hw);
        } else {
            // At a right angle d = 0 and the tip is hw * (a + b), the corner of the two offset
            // lines.
            builder.line_to(join->point + (a + b) * (hw / (1 + d)));
        }
    }
}

void cap(OutlineBuilder& builder, Point p, Point from, Point to, const OutlineStyle& style) {
    switch (style.cap) {
        case LineCap::Round: builder.round_arc(p, from, to, style.half_width, style.tolerance); break;
        case LineCap::Square: builder.square_pair(p, from, to, style.half_width); break;
        default: builder.offset_pair(p, from, to, style.half_width); break;
    }
}

}  // namespace

// p0 and p1 may coincide: round caps then form a full circle and square caps a square turned by n.
void outline_segment(OutlineBuilder& builder, Point p0, Point p1, Point n, const OutlineStyle& style) {
    cap(builder, p0, -n, n, style);
    cap(builder, p1, n, -n, style);
    builder.close();
}

void outline_open(OutlineBuilder& builder, std::span<const Point> points, const OutlineStyle& style) {
    if (points.empty()) return;
    JoinsStart forward = start_joins(points);
    if (forward.degenerate) {
        outline_segment(builder, forward.p0, forward.p1, forward.n, style);
        return;
    }
    // The iterator only views these points, so the vector must outlive the backward pass.
    // Reversing them flips the normals, which lets the same join code draw the other side.
    std::vector<Point> reversed(points.rbegin(), points.rend());
    cap(builder, forward.p0, -forward.n, forward.n, style);
    emit_joins(builder, forward.iter, style);
    JoinsStart backward = start_joins(reversed);
    if (backward.degenerate) {
        QX_PANIC("internal error: entered unreachable code: When there is a forward `JoinsIter`, there should be "
                 "a backward version as well");
    }
    cap(builder, backward.p0, -backward.n, backward.n, style);
    emit_joins(builder, backward.iter, style);
    builder.close();
}

void outline_closed_point(OutlineBuilder& builder, Point p, const OutlineStyle& style) {
    const Point n{1, 0};
    if (style.join == LineJoin::Round) {
        builder.round_arc(p, -n, n, style.half_width, style.tolerance);
        builder.round_arc(p, n, -n, style.half_width, style.tolerance);
    } else {
        // Both pairs lie on one line through p, so without round joins the point covers no area.
        builder.offset_pair(p, -n, n, style.half_width);
        builder.offset_pair(p, n, -n, style.half_width);
    }
    builder.close();
}

void outline_closed(OutlineBuilder& builder, std::span<const Point> points, const OutlineStyle& style) {
    const std::size_t n = points.size();
    if (n == 0) return;
    // Forward: p(n-1), p0, ..., p(n-1), p0; backward: p0, p(n-1), ..., p0, p(n-1).
    std::vector<Point> forward;
    // The extra points at both ends give the seam its joins: a, b, c becomes c, a, b, c, a, with
    // joins at a, b and c. It is degenerate only if all the points are equal.
    forward.reserve(n + 2);
    forward.push_back(points[n - 1]);
    forward.insert(forward.end(), points.begin(), points.end());
    forward.push_back(points[0]);
    JoinsStart start = start_joins(forward);
    if (start.degenerate) {
        outline_closed_point(builder, points[0], style);
        return;
    }
    emit_joins(builder, start.iter, style);
    // Closing here keeps the sides apart; otherwise an edge would link them. The second contour
    // runs the opposite way, so the windings cancel inside a simple loop and leave its middle
    // open.
    builder.close();
    std::vector<Point> backward(forward.rbegin(), forward.rend());
    JoinsStart back = start_joins(backward);
    if (back.degenerate) {
        QX_PANIC("internal error: entered unreachable code: When there is a forward `JoinsIter`, there should be "
                 "a backward version as well");
    }
    emit_joins(builder, back.iter, style);
    builder.close();
}

}  // namespace qx::tess
