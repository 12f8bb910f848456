#include "qx_tess/stroke_path.hpp"

#include "dashes.hpp"
#include "qx_base/panic.hpp"

#include <spdlog/spdlog.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <span>
#include <vector>

namespace qx::tess {

Matrix concat(const Matrix& p, const Matrix& m) {
    return {p.a * m.a + p.b * m.c, p.a * m.b + p.b * m.d, p.c * m.a + p.d * m.c,
            p.c * m.b + p.d * m.d, p.e * m.a + p.f * m.c + m.e, p.e * m.b + p.f * m.d + m.f};
}

namespace {

// Centre-line edges of one chain, mapped to device space, without a rule.
void add_centre_edge(ClipState& state, Point a, Point b) {
    if (auto edge = make_edge(a, b, NO_RULE)) state.line.edges.push(*edge);
}

void add_centre_chain(ClipState& state, std::span<const Point> points, const Matrix& m, bool closed) {
    for (std::size_t i = 1; i < points.size(); ++i) add_centre_edge(state, m.map(points[i - 1]), m.map(points[i]));
    if (closed && points.size() > 2) add_centre_edge(state, m.map(points.back()), m.map(points[0]));
}

struct OutlineDashes final : DashSink {
    OutlineBuilder& builder;
    const OutlineStyle& style;
    void piece(std::span<const Point> points) override { outline_open(builder, points, style); }
    void dot(Point at, Point normal) override { outline_segment(builder, at, at, normal, style); }
    OutlineDashes(OutlineBuilder& b, const OutlineStyle& s) : builder(b), style(s) {}
};

struct CentreDashes final : DashSink {
    ClipState& state;
    const Matrix& ctm;
    void piece(std::span<const Point> points) override { add_centre_chain(state, points, ctm, false); }
    void dot(Point, Point) override {}
    CentreDashes(ClipState& s, const Matrix& m) : state(s), ctm(m) {}
};

// Length of the polyline mapped by the matrix (with its closing segment when closed).
double mapped_length(std::span<const Point> points, bool closed, const Matrix& m) {
    double total = 0;
    for (std::size_t i = 1; i <= points.size(); ++i) {
        if (i == points.size() && !closed) break;
        const Point a = points[i - 1], b = points[i % points.size()];
        const double dx = b.x - a.x, dy = b.y - a.y;
        total += std::hypot(dx * m.a + dy * m.c, dx * m.b + dy * m.d);
    }
    return total;
}

// A pattern round (its entries on and off in turn) shorter on the page than this part of the
// flattening tolerance is finer than anything flattening draws.
inline constexpr double FINEST_DASH_ROUND = 1.0 / 16;

// The dash cursor for a sub-path, or nothing to stroke it undashed (no pattern, a pattern that
// dashes nothing, or one too fine: for the sub-path's length, or for its length on the page,
// where a round would be shorter than FINEST_DASH_ROUND of the tolerance).
std::optional<DashCursor> dash_cursor(std::span<const float> pattern, float phase, std::span<const Point> points,
                                      bool closed, const Matrix& ctm, float tolerance) {
    auto cursor = start_dash_cursor(pattern, phase);
    if (!cursor) return cursor;
    float period = 0;
    for (std::size_t i = 0; i < pattern.size(); ++i) period += cursor->entry(i);
    const float length = polyline_length(points, closed);
    if (!(length / period * float(pattern.size()) < float(MAX_DASH_ROUNDS))) {
        spdlog::warn("Dash pattern too fine for a path of length {}: stroked undashed", length);
        return std::nullopt;
    }
    const double round = pattern.size() % 2 == 1 ? 2.0 * period : period;
    const double round_on_page = mapped_length(points, closed, ctm) * round / length;
    if (round_on_page < tolerance * FINEST_DASH_ROUND) {
        spdlog::warn("Dash pattern of {} on the page, finer than the tolerance {}: stroked undashed", round_on_page,
                     tolerance);
        return std::nullopt;
    }
    return cursor;
}

// An outline narrower than this part of the flattening tolerance across x or y covers no area
// worth drawing: within that part of the tolerance it is the centre line, which the line part draws
// as a hairline (and a clip of it leaves nothing visible either).
inline constexpr float FINEST_OUTLINE = 1.0f / 16;

// Drops the outline edges from `first` on when their bounds are narrower than `width` across x
// or y. Overlapping slivers of a matrix that squeezes one direction cross one another many times
// over, at no visible gain.
void drop_sliver(ArenaList<TessEdge>& edges, std::size_t first, float width) {
    float x0 = std::numeric_limits<float>::infinity(), y0 = x0, x1 = -x0, y1 = -x0;
    for (std::size_t i = first; i < edges.size(); ++i) {
        const TessEdge& e = edges[i];
        x0 = std::min({x0, e.upper.x, e.lower.x});
        x1 = std::max({x1, e.upper.x, e.lower.x});
        y0 = std::min(y0, e.upper.y);
        y1 = std::max(y1, e.lower.y);
    }
    if (x1 - x0 < width || y1 - y0 < width) edges.truncate(first);
}

}  // namespace

void stroke_sampled_path(ClipState& state, const StrokeOptions& stroke, Matrix ctm, Matrix pre, bool is_clip) {
    const Matrix combined = concat(pre, ctm);
    LineJoin join = LineJoin::Miter;
    if (stroke.line_join >= 0 && stroke.line_join <= 3) {
        join = static_cast<LineJoin>(stroke.line_join);
    } else {
        spdlog::warn("Unknown line join {}: stroked with miter joins", stroke.line_join);
    }
    LineCap cap = LineCap::Butt;
    if (stroke.start_cap >= 0 && stroke.start_cap <= 3) {
        cap = static_cast<LineCap>(stroke.start_cap);
    } else {
        spdlog::warn("Unknown line cap {}: stroked with butt caps", stroke.start_cap);
    }
    if (join == LineJoin::MiterXps) join = LineJoin::Miter;
    if (cap == LineCap::Triangle) cap = LineCap::Butt;
    int dash_count = std::max(stroke.dash_count, 0);
    if (dash_count > int(MAX_DASH_ENTRIES)) {
        spdlog::warn("Dash pattern of {} entries: stroked with its first {}", dash_count, MAX_DASH_ENTRIES);
        dash_count = int(MAX_DASH_ENTRIES);
    }
    const std::span<const float> pattern{stroke.dashes, stroke.dashes ? std::size_t(dash_count) : 0};
    const float tolerance = sanitize_tolerance(state.tolerance);
    OutlineStyle style{stroke.line_width * 0.5f, join, cap, 0, 0, tolerance};
    style.limit = join == LineJoin::Round ? tolerance : stroke.miter_limit;
    style.miter_threshold = 2 / (style.limit * style.limit) - 1;
    const bool outline_valid = style.half_width > 0 && std::isfinite(style.half_width);
    const WindingPredicate predicate = ctm.determinant() < 0 ? positive_rule : negative_rule;

    std::vector<Point> piece_scratch;
    std::uint64_t arc_pieces_left = MAX_STROKE_ARC_PIECES;
    std::uint64_t start = 0;
    for (const SubPath& subpath : state.subpaths) {
        QX_ASSERT(start <= subpath.end && subpath.end <= state.points.size(), "sub-path {}..{} outside {} points",
                  start, subpath.end, state.points.size());
        const std::span<const Point> points{state.points.data + start, subpath.end - start};
        start = subpath.end;
        const std::size_t n = points.size();
        if (n == 0 || (n == 1 && !(subpath.has_segment && cap == LineCap::Round))) continue;
        const bool closed = subpath.closed != 0;
        // The sub-path's points after the extra transform.
        state.stroke_points.clear();
        for (const Point& p : points) state.stroke_points.push(pre.map(p));
        const std::span<const Point> local{state.stroke_points.data, n};

        if (!is_clip) {
            // Centre lines draw thin strokes as hairlines; a pattern that dashes nothing keeps the
            // whole centre line.
            std::optional<DashCursor> cursor;
            if (n >= 2) cursor = dash_cursor(pattern, stroke.dash_phase, local, closed, ctm, tolerance);
            if (cursor) {
                CentreDashes sink(state, ctm);
                dash_polyline(local, closed, *cursor, sink, piece_scratch);
            } else {
                add_centre_chain(state, points, combined, closed);
            }
            state.has_lines = 1;
        }
        if (!(style.half_width > 0)) continue;
        state.solid.rules.push(WindingRule{predicate, 0, std::uint8_t(is_clip), 0});
        if (!outline_valid) continue;
        const std::size_t first_edge = state.solid.edges.size();
        OutlineBuilder builder(state.solid.edges, state.solid.rules.size() - 1, ctm, arc_pieces_left);
        if (n == 1) {
            if (closed) {
                outline_closed_point(builder, local[0], style);
            } else {
                outline_segment(builder, local[0], local[0], {1, 0}, style);
            }
        } else if (auto cursor = dash_cursor(pattern, stroke.dash_phase, local, closed, ctm, tolerance)) {
            OutlineDashes sink(builder, style);
            dash_polyline(local, closed, *cursor, sink, piece_scratch);
        } else if (closed) {
            outline_closed(builder, local, style);
        } else {
            outline_open(builder, local, style);
        }
        drop_sliver(state.solid.edges, first_edge, tolerance * FINEST_OUTLINE);
    }
    clear_sampler(state);
}

}  // namespace qx::tess
