#pragma once
// The input records of both sweeps (TessEdge, WindingRule), the edge set-up of a closed point
// list, and the sorts that put edges and edge ends into sweep order.

#include "qx_tess/arena_list.hpp"
#include "qx_tess/scalar.hpp"

#include <cstdint>
#include <limits>
#include <optional>
#include <span>

namespace qx::tess {

inline constexpr std::uint64_t NO_INDEX = ~std::uint64_t{0};
// The rule slot of stroke centre lines: all bits set, no winding rule.
inline constexpr std::uint64_t NO_RULE = ~std::uint64_t{0};

struct Point {
    float x;
    float y;
};

// One straight edge of an input polygon.
struct TessEdge {
    Point upper;         // first end in (y, x) order
    Point lower;         // the other end
    std::uint64_t rule;  // index of the edge's WindingRule
    float dxdy;          // (lower.x - upper.x) / (lower.y - upper.y); +infinity when horizontal
    std::int32_t delta;  // +1 when the polygon runs from upper to lower, -1 otherwise; a wall edge
                         // of the clip-box cut carries the sum of the edges it stands for
};

using WindingPredicate = bool (*)(std::int32_t winding);
bool nonzero_rule(std::int32_t winding);
bool even_odd_rule(std::int32_t winding);
bool positive_rule(std::int32_t winding);
bool negative_rule(std::int32_t winding);

// One input polygon's fill rule and the sweep's running state for it.
struct WindingRule {
    WindingPredicate predicate = nonzero_rule;
    std::int32_t winding = 0;  // 0 between winding walks
    std::uint8_t is_clip = 0;
    std::uint8_t inside = 0;  // the predicate's last result
};

// The rule's predicate on a winding number; the two fill rules are evaluated in place.
inline bool rule_inside(const WindingRule& rule, std::int32_t winding) {
    if (rule.predicate == nonzero_rule) return winding != 0;
    if (rule.predicate == even_odd_rule) return (winding & 1) != 0;
    return rule.predicate(winding);
}

// The state that setup_solid_edge / setup_line_edge advance over a closed point list.
struct EdgeIterator {
    std::span<const Point> points;
    std::uint64_t start = 0;  // index of the current start point
    std::uint64_t rule = 0;
};

// The slope dx/dy from a to b, +infinity when horizontal. Inline, as the next ones: contour
// input makes one edge per point.
inline float edge_slope(Point a, Point b) {
    const float dy = b.y - a.y;
    return dy == 0.0f ? std::numeric_limits<float>::infinity() : (b.x - a.x) / dy;
}
// The edge from a to b (contour order) for two different points without NaN: the direction is
// selected rather than branched on (it is as good as random along a contour).
inline TessEdge edge_between(Point a, Point b, std::uint64_t rule) {
    const bool down = a.y < b.y || (a.y == b.y && a.x < b.x);
    return TessEdge{down ? a : b, down ? b : a, rule, edge_slope(a, b), down ? 1 : -1};
}

// The edge from a to b (contour order), or nothing when a and b are the same point. A NaN fails
// where the Scalar order of the points meets it.
inline std::optional<TessEdge> make_edge(Point a, Point b, std::uint64_t rule) {
    if (a.x == b.x && a.y == b.y) return std::nullopt;
    if (scalar_cmp(a.y, b.y) == 0) (void)scalar_cmp(a.x, b.x);
    return edge_between(a, b, rule);
}

// The next non-degenerate edge of the closed point list, or nothing at its end. A NaN coordinate
// fails with the Scalar message.
inline std::optional<TessEdge> setup_solid_edge(EdgeIterator& iterator) {
    const std::uint64_t n = iterator.points.size();
    for (;;) {
        const std::uint64_t i = iterator.start;
        const std::uint64_t j = i + 1;
        if (j > n) return std::nullopt;
        iterator.start = j;
        const Point a = iterator.points[i];
        const Point b = j < n ? iterator.points[j] : iterator.points[0];
        if (auto edge = make_edge(a, b, iterator.rule)) return edge;
    }
}
std::optional<TessEdge> setup_line_edge(EdgeIterator& iterator);

// Sorts edges by upper.y, upper.x, dxdy, then lower.y descending (the longer of overlapping
// collinear edges first), in Scalar order.
void sort_edges(std::span<TessEdge> edges);
void insertion_sort_edges(std::span<TessEdge> edges);
void quicksort_edges(std::span<TessEdge> edges);

// Sorts edge indices by their edge's lower point, y then x, with plain float comparison.
void sort_vertices_by_y(std::span<std::uint64_t> indices, std::span<const Point> lower_points);

// The small sorts of the sweeps: insertion sort up to 20 entries, an unstable sort above.
inline constexpr std::size_t INSERTION_SORT_LIMIT = 20;
template <class T, class Less>
void small_sort(std::span<T> items, Less less);

}  // namespace qx::tess

#include <algorithm>

template <class T, class Less>
void qx::tess::small_sort(std::span<T> items, Less less) {
    if (items.size() <= INSERTION_SORT_LIMIT) {
        for (std::size_t i = 1; i < items.size(); ++i) {
            T value = items[i];
            std::size_t j = i;
            while (j > 0 && less(value, items[j - 1])) {
                items[j] = items[j - 1];
                --j;
            }
            items[j] = value;
        }
    } else {
        std::sort(items.begin(), items.end(), less);
    }
}
