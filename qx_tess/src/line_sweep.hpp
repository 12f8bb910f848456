#pragma once
// The line sweep: finds the visible pieces of stroke centre lines (line edges, rule NO_RULE)
// under the clip region (clip edges, bound to the batch's winding rules). A place is inside when
// every rule's predicate holds there; a line is drawn wherever the region on at least one of its
// sides is inside. The result is a list of points and a list of point chains (polylines over
// those points); a point is written only where a visible piece starts, ends, turns, or meets a
// crossing that changes its visibility.
//
// Per scanline: snapshot, end events, crossings left over at the scanline, start events,
// horizontal spans, winding walk, scanline pass (points at the scanline), next scanline,
// positions, crossing search, crossings inside the band (line_crossings.cpp).

#include "qx_tess/arena_list.hpp"
#include "qx_tess/tess_edge.hpp"
#include "sweep_core.hpp"

#include <cstdint>
#include <span>

namespace qx::tess {

using LineChain = ArenaList<std::uint64_t>;  // point indices, never empty

// SweepCore (the record both sweeps share) with the line sweep's own per-edge arrays (from the
// arena after the shared ones, alloc_line_sweep), its snapshot and its output.
struct LineSweepState : SweepCore {
    Checked<std::int32_t> inside_count;
    Checked<std::uint8_t> has_line;
    Checked<std::uint64_t> chain_of;
    Checked<std::uint64_t> old_chain_of;

    ArenaList<std::uint64_t> snapshot;

    ArenaList<Point> points;      // output
    ArenaList<LineChain> chains;  // output
    Arena* arena = nullptr;
    ArenaList<WindingRule>* rules = nullptr;
    std::int32_t clip_rule_count = 0;
};

// Takes the shared per-edge arrays (alloc_sweep_core) and the line sweep's own from the arena
// (counts 0, no chains) and fills in the sorted edges (load_sweep_edges).
void alloc_line_sweep(LineSweepState& state, std::span<const TessEdge> sorted_edges, ArenaList<WindingRule>& rules,
                      Arena& arena);

// Runs the whole sweep; on return state.points and state.chains hold the visible pieces.
// Invariant failures panic.
void line_sweep(LineSweepState& state);

// ---- Shared by the scanline loop and the crossing stage -------------------------------------

// Appends (x, y) unless it equals the point appended last; the index of the last point.
std::uint64_t record_line_point(LineSweepState& state, float x, float y);
// Records the point and starts a chain with it; the chain's index.
std::uint64_t start_line_chain(LineSweepState& state, float x, float y);
// Records the point and appends it to the chain unless the chain already ends with it.
void extend_line_chain(LineSweepState& state, std::uint64_t chain, float x, float y);

// Whether entry e is visible below the current scanline (a side of it is inside).
bool line_entry_visible(const LineSweepState& state, std::uint64_t e);

// The crossing stage between the scanline t and the next one y' (line_crossings.cpp).
void find_and_process_line_crossings(LineSweepState& state, float t, float y_next);

}  // namespace qx::tess
