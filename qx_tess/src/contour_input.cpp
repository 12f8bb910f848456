// Contour input: closed point lists become sweep edges, collinear runs merged.
#include "qx_tess/clip_state.hpp"
#include "qx_tess/scalar.hpp"

#include <cmath>

namespace qx::tess {

ClipState::ClipState(Arena& arena) {
    solid.rules = ArenaList<WindingRule>(arena);
    solid.edges = ArenaList<TessEdge>(arena);
    line.rules = ArenaList<WindingRule>(arena);
    line.edges = ArenaList<TessEdge>(arena);
    points = ArenaList<Point>(arena);
    subpaths = ArenaList<SubPath>(arena);
    stroke_points = ArenaList<Point>(arena);
}

namespace {

template <class T>
ArenaList<T> copy_list(const ArenaList<T>& source, Arena& fallback) {
    return copy_arena_list(source, source.arena != nullptr ? *source.arena : fallback);
}

// Start and end of an edge in contour order.
Point edge_start(const TessEdge& e) { return e.delta > 0 ? e.upper : e.lower; }
Point edge_end(const TessEdge& e) { return e.delta > 0 ? e.lower : e.upper; }

void add_contour_edges(ArenaList<TessEdge>& edges, std::span<const Point> points, std::uint64_t rule) {
    if (points.size() < 3) return;
    // Reject non-finite input first, so that a failing contour leaves nothing behind.
    for (const Point& p : points) {
        if (!std::isfinite(p.x) || !std::isfinite(p.y)) scalar_compare_failed(p.x, p.y);
    }
    const std::size_t first = edges.size();
    const std::size_t n = points.size();
    edges.reserve(first + n);
    // The edges of setup_solid_edge (the points are finite, checked above): the slope decides a
    // collinear merge before any edge is built, and a new edge goes straight into the list (an
    // optional edge reloaded from the stack stalled behind the slope's division).
    for (std::size_t i = 0; i < n; ++i) {
        const Point a = points[i];
        const Point b = points[i + 1 < n ? i + 1 : 0];
        if (a.x == b.x && a.y == b.y) continue;
        if (edges.size() > first && edges.data[edges.length - 1].dxdy == edge_slope(a, b)) {
            // Collinear: one edge from the previous start to this end.
            TessEdge& top = edges.back();
            if (auto merged = make_edge(edge_start(top), b, rule)) {
                top = *merged;
            } else {
                edges.pop();  // the contour turned back on itself
            }
            continue;
        }
        edges.push(edge_between(a, b, rule));
    }
    std::size_t count = edges.size() - first;
    if (count < 2) return;
    // The last edge and the first edge meet at the contour's first point.
    const TessEdge last = edges.back();
    TessEdge& head = edges[first];
    if (last.dxdy == head.dxdy) {
        edges.pop();
        if (auto merged = make_edge(edge_start(last), edge_end(head), rule)) {
            head = *merged;
        } else if (edges.size() > first + 1) {
            head = edges.back();
            edges.pop();
        } else {
            edges.pop();
        }
    }
}

}  // namespace

void copy_clip_state(ClipState& destination, const ClipState& source, Arena& fallback) {
    destination.solid.rules = copy_list(source.solid.rules, fallback);
    destination.solid.edges = copy_list(source.solid.edges, fallback);
    destination.line.rules = copy_list(source.line.rules, fallback);
    destination.line.edges = copy_list(source.line.edges, fallback);
    destination.points = copy_list(source.points, fallback);
    destination.subpaths = copy_list(source.subpaths, fallback);
    destination.stroke_points = copy_list(source.stroke_points, fallback);
    destination.tolerance = source.tolerance;
    destination.has_lines = source.has_lines;
}

void SolidTessellator::add_contour(TessLists& solid, std::span<const Point> points, std::uint64_t rule) {
    add_contour_edges(solid.edges, points, rule);
}

void LineTessellator::add_contour(TessLists& line, std::span<const Point> points, std::uint64_t rule) {
    add_contour_edges(line.edges, points, rule);
}

}  // namespace qx::tess
