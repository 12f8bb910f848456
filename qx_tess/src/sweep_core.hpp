#pragma once
// SweepCore: what both sweeps keep of the batch's sorted edges and read through the shared
// scanline steps (sweep_steps.hpp): the per-edge arrays, the active list and coincidence rings
// over them, the event cursors, the scanline's horizontal spans and the crossings of the band.
// Each sweep state is a SweepCore with its own per-edge arrays and output added.

#include "qx_tess/arena_list.hpp"
#include "qx_tess/tess_edge.hpp"
#include "sweep_lists.hpp"

#include <cstdint>
#include <span>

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

// Finds the first crossing of neighbouring entries without scanning the crossing list (see
// crossing_index.cpp). Built on first need within one stage of a band, forgotten between stages.
struct CrossingPairSlot {
    std::uint64_t lo;  // the pair's smaller entry, NO_INDEX for an empty slot
    std::uint64_t hi;
    std::uint64_t position;  // where the pair's crossing sits in the crossing list
};

struct CrossingIndex {
    ArenaList<CrossingPairSlot> table;  // open addressing, a power of two long
    ArenaList<std::uint64_t> ready;     // min-heap of positions whose entries became neighbours
    bool built = false;
};

struct SweepCore {
    // Per-edge arrays, from the arena (alloc_sweep_core).
    Checked<std::uint64_t> rule;
    Checked<Point> upper;
    Checked<Point> lower;
    Checked<float> dxdy;
    Checked<std::int32_t> delta;
    Checked<float> x_now;
    Checked<float> x_next;
    Checked<std::uint8_t> in_list;
    Checked<std::int32_t> recorded_winding;
    Checked<BoundaryState> state;
    Checked<BoundaryState> old_state;
    Checked<std::uint64_t> stack_next;  // the crossing search's scratch stack
    Checked<std::uint64_t> end_order;
    ActiveEdgeList active;
    CoincidenceRings rings;
    std::uint64_t edge_count = 0;

    std::uint64_t next_start = 0;
    std::uint64_t next_end = 0;
    ArenaList<HorizontalSpan> spans;
    ArenaList<SweepIntersection> intersections;
    std::uint64_t intersection_cursor = 0;
    CrossingIndex crossing_index;
};

// Takes the per-edge arrays for n edges from the arena and sets everything up for a sweep: no
// list links, rings of one, nothing in the list or on a boundary, windings 0, cursors at the
// start, a span list with room for every edge.
void alloc_sweep_core(SweepCore& core, std::uint64_t n, Arena& arena);

// Fills the per-edge arrays from sorted edges (positions at their upper points) and orders
// end_order by lower point.
void load_sweep_edges(SweepCore& core, std::span<const TessEdge> sorted_edges);

// The first position in [from, end) whose crossing's two entries are neighbours in the active
// list, or `end`; the index is built over [from, end) when it is not.
std::uint64_t indexed_neighbour_crossing(SweepCore& core, std::uint64_t from, std::uint64_t end);
// Keeps a built index true: the crossing at `from` is about to move to position `to` (and the one
// at `to` to `from`); entries a and b have just swapped in the active list.
void note_crossing_moved(SweepCore& core, std::uint64_t from, std::uint64_t to);
void note_entries_swapped(SweepCore& core, std::uint64_t a, std::uint64_t b);
// Drops the index: the crossing list or the active list changes outside the crossing swaps.
inline void forget_crossing_index(SweepCore& core) { core.crossing_index.built = false; }

// a < b for floats, NaN after every number (a strict weak order for the sweep's small sorts).
inline bool float_less(float a, float b) { return a < b || (a == a && b != b); }

}  // namespace qx::tess
