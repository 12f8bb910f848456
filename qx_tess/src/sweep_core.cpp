/*
 * Prepares the per-edge state a sweep runs on, in two steps: allocation, then loading. Allocation
 * comes first and with the same edge count, since loading writes into its arrays. Edge indices
 * already follow the order of starts, so only the ends need an order array.
 */
#include "sweep_core.hpp"

#include "qx_base/panic.hpp"

namespace qx::tess {

void alloc_sweep_core(SweepCore& s, std::uint64_t n, Arena& arena) {
    s.edge_count = n;
    // Arrays that load_sweep_edges or the loop below fill whole are not zeroed first.
    s.rule = arena_array_unset<std::uint64_t>(arena, n);
    s.upper = arena_array_unset<Point>(arena, n);
    s.lower = arena_array_unset<Point>(arena, n);
    s.dxdy = arena_array_unset<float>(arena, n);
    s.delta = arena_array_unset<std::int32_t>(arena, n);
    s.x_now = arena_array_unset<float>(arena, n);
    s.x_next = arena_array_unset<float>(arena, n);
    // Zeroed here because neither the loop below nor load_sweep_edges writes these two.
    s.in_list = arena_array<std::uint8_t>(arena, n);
    s.recorded_winding = arena_array<std::int32_t>(arena, n);
    s.state = arena_array_unset<BoundaryState>(arena, n);
    s.old_state = arena_array_unset<BoundaryState>(arena, n);
    s.stack_next = arena_array_unset<std::uint64_t>(arena, n);
    s.end_order = arena_array_unset<std::uint64_t>(arena, n);
    s.active.prev = arena_array_unset<std::uint64_t>(arena, n);
    s.active.next = arena_array_unset<std::uint64_t>(arena, n);
    s.rings.ring_prev = arena_array_unset<std::uint64_t>(arena, n);
    s.rings.ring_next = arena_array_unset<std::uint64_t>(arena, n);
    for (std::uint64_t e = 0; e < n; ++e) {
        // A self-link is what alone() tests, and it lets end_events unlink an edge that never
        // shared a ring.
        s.rings.ring_prev[e] = e;
        s.rings.ring_next[e] = e;
        s.active.prev[e] = NO_INDEX;
        s.active.next[e] = NO_INDEX;
        s.stack_next[e] = NO_INDEX;
        s.state[e] = BoundaryState::NotBoundary;
        s.old_state[e] = BoundaryState::NotBoundary;
    }
    s.active.head = s.active.tail = NO_INDEX;
    s.next_start = s.next_end = 0;
    s.spans = ArenaList<HorizontalSpan>(arena);
    // An edge starts once and gives at most one span, so n is enough even if all are horizontal.
    s.spans.reserve(n);
    s.intersections = ArenaList<SweepIntersection>(arena);
    s.intersection_cursor = 0;
    s.crossing_index = CrossingIndex{ArenaList<CrossingPairSlot>(arena), ArenaList<std::uint64_t>(arena), false};
}

void load_sweep_edges(SweepCore& s, std::span<const TessEdge> edges) {
    QX_ASSERT(edges.size() == s.edge_count, "sweep scratch for {} edges given {}", s.edge_count, edges.size());
    for (std::uint64_t e = 0; e < edges.size(); ++e) {
        const TessEdge& edge = edges[e];
        s.rule[e] = edge.rule;
        s.upper[e] = edge.upper;
        s.lower[e] = edge.lower;
        s.dxdy[e] = edge.dxdy;
        s.delta[e] = edge.delta;
        // start_events compares x_now to place a starting edge, so it must hold the upper x
        // beforehand.
        s.x_now[e] = edge.upper.x;
        s.x_next[e] = edge.upper.x;
        s.end_order[e] = e;
    }
    // Lower y of 5, 2, 9 gives end_order 1, 0, 2, which end_events follows through next_end.
    sort_vertices_by_y({s.end_order.data, s.end_order.length}, {s.lower.data, s.lower.length});
}

}  // namespace qx::tess
