/*
 * Provides winding rules as predicates, and the sorts that put edges and vertices in order of y
 * and then x. sort_edges uses an insertion sort for short spans and integer keys for longer ones,
 * where edges with the same upper point are then ordered among themselves by the insertion sort.
 * sort_vertices_by_y leaves the points alone and reorders indices into them. A NaN sends either
 * long path back to comparing floats.
 */
#include "qx_tess/tess_edge.hpp"

#include "keyed_sort.hpp"
#include "qx_tess/scalar.hpp"

#include <cmath>
#include <limits>
#include <memory>
#include <vector>

namespace qx::tess {

bool nonzero_rule(std::int32_t winding) { return winding != 0; }
// The low bit also marks odd negative windings: -3 & 1 is 1, so direction plays no part.
bool even_odd_rule(std::int32_t winding) { return (winding & 1) != 0; }
bool positive_rule(std::int32_t winding) { return winding > 0; }
bool negative_rule(std::int32_t winding) { return winding < 0; }

std::optional<TessEdge> setup_line_edge(EdgeIterator& iterator) { return setup_solid_edge(iterator); }

namespace {

// Of two edges with one upper point and slope, the longer comes first: one ending at y 40 sorts
// before one ending at y 10.
bool edge_less(const TessEdge& a, const TessEdge& b) {
    if (auto c = scalar_cmp(a.upper.y, b.upper.y); c != 0) return c < 0;
    if (auto c = scalar_cmp(a.upper.x, b.upper.x); c != 0) return c < 0;
    if (auto c = scalar_cmp(a.dxdy, b.dxdy); c != 0) return c < 0;
    return scalar_cmp(a.lower.y, b.lower.y) > 0;
}

}  // namespace

void insertion_sort_edges(std::span<TessEdge> edges) {
    for (std::size_t i = 1; i < edges.size(); ++i) {
        // A copy is needed, because the first shift overwrites edges[i].
        const TessEdge value = edges[i];
        std::size_t j = i;
        while (j > 0 && edge_less(value, edges[j - 1])) {
            edges[j] = edges[j - 1];
            --j;
        }
        edges[j] = value;
    }
}

namespace {

// y takes the high 32 bits, so x decides only between points of equal y.
std::uint64_t point_key(Point p) { return std::uint64_t{float_order_key(p.y)} << 32 | float_order_key(p.x); }

}  // namespace

void quicksort_edges(std::span<TessEdge> edges) {
    // The upper points as integer keys that compare as the floats do, sorted; edges from one
    // upper point then take their order by slope and length.
    const std::size_t n = edges.size();
    // One block serves both halves: the first n entries are the items, the last n are room for
    // sort_keyed to work in.
    const auto keys = std::make_unique_for_overwrite<KeyedIndex[]>(2 * n);
    const std::span<KeyedIndex> items(keys.get(), n);
    bool nan = false;
    for (std::size_t i = 0; i < n; ++i) {
        const TessEdge& e = edges[i];
        // Tests the same four fields that edge_less compares.
        nan = nan || std::isnan(e.upper.y) || std::isnan(e.upper.x) || std::isnan(e.dxdy) || std::isnan(e.lower.y);
        items[i] = KeyedIndex{point_key(e.upper), i};
    }
    if (nan) {  // edge_less reports the NaN
        std::sort(edges.begin(), edges.end(), edge_less);
        return;
    }
    sort_keyed(items, std::span<KeyedIndex>(keys.get() + n, n));
    const auto sorted = std::make_unique_for_overwrite<TessEdge[]>(n);
    // Gathers into a second array, because writing into edges would overwrite entries still to be
    // read.
    for (std::size_t i = 0; i < n; ++i) sorted[i] = edges[items[i].index];
    for (std::size_t run = 0; run < n;) {
        std::size_t end = run + 1;
        while (end < n && items[end].key == items[run].key) ++end;
        // Only runs of equal keys need this, since the keys leave out dxdy and lower.y.
        if (end - run > 1) insertion_sort_edges(std::span<TessEdge>(sorted.get() + run, end - run));
        run = end;
    }
    std::copy(sorted.get(), sorted.get() + n, edges.begin());
}

void sort_edges(std::span<TessEdge> edges) {
    if (edges.size() < 2) return;
    if (edges.size() <= INSERTION_SORT_LIMIT) {
        insertion_sort_edges(edges);
    } else {
        quicksort_edges(edges);
    }
}

void sort_vertices_by_y(std::span<std::uint64_t> indices, std::span<const Point> lower_points) {
    // Checks every index first, as the reads below go through operator[].
    for (std::uint64_t index : indices) {
        QX_ASSERT(index < lower_points.size(), "index out of bounds: the len is {} but the index is {}",
                  lower_points.size(), index);
    }
    const std::size_t n = indices.size();
    bool nan = false;
    for (std::uint64_t i : indices) nan = nan || std::isnan(lower_points[i].x) || std::isnan(lower_points[i].y);
    if (nan || n <= INSERTION_SORT_LIMIT) {
        small_sort(indices, [lower_points](std::uint64_t i, std::uint64_t j) {
            const Point a = lower_points[i];
            const Point b = lower_points[j];
            return a.y < b.y || (a.y == b.y && a.x < b.x);
        });
        return;
    }
    // Integer keys that compare as the points do, sorted.
    const auto keyed = std::make_unique_for_overwrite<KeyedIndex[]>(2 * n);
    for (std::size_t k = 0; k < n; ++k) keyed[k] = KeyedIndex{point_key(lower_points[indices[k]]), indices[k]};
    sort_keyed(std::span<KeyedIndex>(keyed.get(), n), std::span<KeyedIndex>(keyed.get() + n, n));
    for (std::size_t k = 0; k < n; ++k) indices[k] = keyed[k].index;
}

}  // namespace qx::tess
