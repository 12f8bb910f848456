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

// Entries a and b of the active list have just swapped (b now left of a); what a new winding walk
// would give, found in time linear in the two rings' members (members without a rule skipped).
// The rules' winding fields serve as scratch: 0 on entry, as between winding walks, and on return.
//
// each_rule_change calls change(rule, before, after) once per distinct rule of the two rings with
// its winding in the region between them before the swap (right of a) and after it (right of b).
template <class Change>
void each_rule_change(const SweepCore& s, ArenaList<WindingRule>& rules, std::uint64_t a, std::uint64_t b,
                      Change change) {
    constexpr std::uint8_t SEEN = 0x80;  // marks a rule as visited in its inside field
    const auto each = [&](std::uint64_t entry, auto f) {
        std::uint64_t o = entry;
        do {
            if (s.rule[o] != NO_RULE) f(o, rules[s.rule[o]]);
            o = s.rings.ring_next[o];
        } while (o != entry);
    };
    // Per rule: b's deltas minus a's, what the region between them gains by the swap.
    each(b, [&](std::uint64_t o, WindingRule& r) { r.winding += s.delta[o]; });
    each(a, [&](std::uint64_t o, WindingRule& r) { r.winding -= s.delta[o]; });
    // Every member of a ring records the winding right of its entry. A rule of a: the region's
    // winding is a's record; a rule of b only: b's record less b's deltas (a adds none).
    each(a, [&](std::uint64_t o, WindingRule& r) {
        if (r.inside & SEEN) return;
        r.inside |= SEEN;
        change(s.rule[o], s.recorded_winding[o], s.recorded_winding[o] + r.winding);
    });
    each(b, [&](std::uint64_t o, WindingRule& r) {
        if (r.inside & SEEN) return;
        r.inside |= SEEN;
        change(s.rule[o], s.recorded_winding[o] - r.winding, s.recorded_winding[o]);
    });
    each(a, [](std::uint64_t, WindingRule& r) { r.inside &= std::uint8_t(~SEEN), r.winding = 0; });
    each(b, [](std::uint64_t, WindingRule& r) { r.inside &= std::uint8_t(~SEEN), r.winding = 0; });
}

// shift_recorded_windings: a's members now have b's deltas on their left, b's members lose a's.
// Sums first, then the updates, so that each uses the other ring's old state.
inline void shift_recorded_windings(SweepCore& s, ArenaList<WindingRule>& rules, std::uint64_t a, std::uint64_t b) {
    const auto each = [&](std::uint64_t entry, auto f) {
        std::uint64_t o = entry;
        do {
            if (s.rule[o] != NO_RULE) f(o, rules[s.rule[o]].winding);
            o = s.rings.ring_next[o];
        } while (o != entry);
    };
    each(b, [&](std::uint64_t o, std::int32_t& w) { w += s.delta[o]; });
    each(a, [&](std::uint64_t o, std::int32_t& w) { s.recorded_winding[o] += w; });
    each(b, [](std::uint64_t, std::int32_t& w) { w = 0; });
    each(a, [&](std::uint64_t o, std::int32_t& w) { w += s.delta[o]; });
    each(b, [&](std::uint64_t o, std::int32_t& w) { s.recorded_winding[o] -= w; });
    each(a, [](std::uint64_t, std::int32_t& w) { w = 0; });
}

// a < b for floats, NaN after every number (a strict weak order for the sweep's small sorts).
inline bool float_less(float a, float b) { return a < b || (a == a && b != b); }

}  // namespace qx::tess
