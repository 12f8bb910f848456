#pragma once
// The solid sweep: a horizontal line swept over the batch's edges in increasing y keeps the edges
// that cross each scanbeam in an active edge list, evaluates every winding rule span by span and
// builds the filled area (inside at least one item rule and inside every clip rule) as y-monotone
// contours. Crossings inside a beam are resolved without splitting it (sweep_crossings.cpp).
//
// Per scanline: snapshot, end events, crossings left over at the scanline, start events,
// horizontal spans, winding walk, contour step, next scanline, positions, crossings.

#include "qx_tess/arena_list.hpp"
#include "qx_tess/monotone_contour.hpp"
#include "sweep_lists.hpp"
#include "qx_tess/tess_edge.hpp"

#include <cstdint>

namespace qx::tess {

enum class BoundaryState : std::uint8_t { Left = 0, Right = 1, NotBoundary = 2 };

struct HorizontalSpan {
    float x_from;
    float x_to;
};

struct SweepIntersection {
    float x;
    float y;
    std::uint64_t a;  // left of b at the scanbeam's top
    std::uint64_t b;
};

struct SolidSweepState {
    // Per-edge arrays, one block from the arena (alloc_sweep_scratch).
    Checked<std::uint64_t> rule;
    Checked<Point> upper;
    Checked<Point> lower;
    Checked<float> dxdy;
    Checked<std::int8_t> delta;
    Checked<float> x_now;
    Checked<float> x_next;
    Checked<std::uint8_t> in_list;
    Checked<std::int32_t> recorded_winding;
    Checked<std::int32_t> items_inside;
    Checked<std::int32_t> clips_inside;
    Checked<BoundaryState> state;
    Checked<BoundaryState> old_state;
    Checked<std::uint64_t> contour_of;
    Checked<std::uint64_t> old_contour_of;
    Checked<std::uint64_t> boundary_next;  // the crossing stage's scratch links
    Checked<std::uint64_t> end_order;
    ActiveEdgeList active;
    CoincidenceRings rings;
    std::uint64_t edge_count = 0;

    std::uint64_t next_start = 0;
    std::uint64_t next_end = 0;
    ArenaList<HorizontalSpan> spans;
    ArenaList<SweepIntersection> intersections;
    std::uint64_t intersection_cursor = 0;
    ContourList contours;
    ArenaList<std::uint64_t> previous_boundaries;  // the previous beam's boundaries (snapshot)
    ArenaList<std::uint64_t> current_boundaries;   // the winding walk's boundaries
    ArenaList<WindingRule>* rules = nullptr;
    std::uint64_t clip_rule_count = 0;

    // Set by the crossing stage: the positions on the coming scanline increase strictly along
    // the list, so no two entries changed order or meet there.
    bool positions_increasing = false;
    // Whether a scanline whose one event is an edge handing over to the next one at a vertex is
    // done in place (see hand_over in solid_sweep.cpp); off, every scanline takes every step.
    bool hand_over_in_place = true;
};

// Takes one zeroed block for every per-edge array from the arena and sets the lists up: rings of
// one, no list links, empty snapshot and span lists with room for every edge.
void alloc_sweep_scratch(SolidSweepState& state, std::uint64_t edge_count, Arena& arena);

// Fills the per-edge arrays from sorted edges and orders end_order by lower point.
void load_sweep_edges(SolidSweepState& state, std::span<const TessEdge> sorted_edges);

// Runs the whole sweep; on return state.contours holds the filled area's monotone polygons.
// Invariant failures panic.
void solid_sweep(SolidSweepState& state);

// The crossings between the current scanline t and the next one y' (sweep_crossings.cpp), once
// the positions on y' are known and do not increase strictly along the list.
void process_crossings(SolidSweepState& state, float t, float y_next);

// a < b for floats, NaN after every number (a strict weak order for the sweep's small sorts).
inline bool float_less(float a, float b) { return a < b || (a == a && b != b); }

// Whether the span right of entry e is filled.
inline bool span_filled(const SolidSweepState& s, std::uint64_t e) {
    return s.items_inside[e] != 0 && static_cast<std::uint64_t>(s.clips_inside[e]) == s.clip_rule_count;
}

}  // namespace qx::tess
