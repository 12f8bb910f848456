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
#include "qx_tess/tess_edge.hpp"
#include "sweep_core.hpp"

#include <cstdint>

namespace qx::tess {

// SweepCore (the record both sweeps share) with the solid sweep's own per-edge arrays (from the
// arena after the shared ones, alloc_sweep_scratch), its contours and boundary lists.
struct SolidSweepState : SweepCore {
    Checked<std::int32_t> items_inside;
    Checked<std::int32_t> clips_inside;
    Checked<std::uint64_t> contour_of;
    Checked<std::uint64_t> old_contour_of;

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

// Takes the shared per-edge arrays (alloc_sweep_core) and the solid sweep's own from the arena:
// counts 0, no contours, boundary lists empty with room for every edge. load_sweep_edges then
// fills in the sorted edges.
void alloc_sweep_scratch(SolidSweepState& state, std::uint64_t edge_count, Arena& arena);

// Runs the whole sweep; on return state.contours holds the filled area's monotone polygons.
// Invariant failures panic.
void solid_sweep(SolidSweepState& state);

// The crossings between the current scanline t and the next one y' (sweep_crossings.cpp), once
// the positions on y' are known and do not increase strictly along the list.
void process_crossings(SolidSweepState& state, float t, float y_next);

// Whether the span right of entry e is filled.
inline bool span_filled(const SolidSweepState& s, std::uint64_t e) {
    return s.items_inside[e] != 0 && static_cast<std::uint64_t>(s.clips_inside[e]) == s.clip_rule_count;
}

}  // namespace qx::tess
