#pragma once
// Scanline steps that both sweeps share, over a sweep state built on SweepCore (sweep_core.hpp):
// the next scanline, end and start events, span merging, positions at the next scanline, an
// edge's position at a height, and bringing a crossing's two entries together. They are
// templates over the sweep state: as plain functions of SweepCore the compiler inlines them
// differently into the line sweep, which then takes more instructions.

#include "qx_base/panic.hpp"
#include "qx_tess/scalar.hpp"
#include "qx_tess/tess_edge.hpp"
#include "sweep_core.hpp"

#include <bit>
#include <limits>
#include <optional>
#include <span>
#include <utility>

namespace qx::tess::sweep_steps {

// The smaller of the next start's upper.y and the next end's lower.y; nothing when both are over.
template <class State>
std::optional<float> next_height(const State& s) {
    std::optional<float> y;
    if (s.next_start < s.edge_count) y = s.upper[s.next_start].y;
    if (s.next_end < s.edge_count) {
        const float end_y = s.lower[s.end_order[s.next_end]].y;
        if (!y || end_y < *y) y = end_y;
    }
    return y;
}

template <class State>
bool is_horizontal(const State& s, std::uint64_t e) {
    return s.upper[e].y == s.lower[e].y;
}

// Edges ending at t leave the list; a ring's next member takes the place of an ended representative.
template <class State>
void end_events(State& s, float t) {
    while (s.next_end < s.edge_count) {
        const std::uint64_t e = s.end_order[s.next_end];
        if (s.lower[e].y != t) break;
        ++s.next_end;
        if (is_horizontal(s, e)) continue;
        if (s.in_list[e]) {
            if (s.rings.alone(e)) {
                s.active.remove(e);
            } else {
                const std::uint64_t heir = s.rings.ring_next[e];
                s.active.replace(e, heir);
                s.x_now[heir] = s.x_now[e];
                s.in_list[heir] = 1;
            }
            s.in_list[e] = 0;
        }
        s.rings.unlink(e);
    }
}

// Edges starting at t: horizontal ones give the spans `keeps_span` accepts; the others join the
// list in x order (then slope), or the ring of an entry they coincide with. Each insertion
// walks on from the last one, since the starts come in x order.
template <class State, class KeepsSpan>
void start_events(State& s, float t, KeepsSpan keeps_span) {
    std::uint64_t resume = NO_INDEX;
    bool first = true;
    while (s.next_start < s.edge_count && s.upper[s.next_start].y == t) {
        const std::uint64_t e = s.next_start++;
        if (is_horizontal(s, e)) {
            if (keeps_span(e)) s.spans.push(HorizontalSpan{s.upper[e].x, s.lower[e].x});
            continue;
        }
        std::uint64_t at = first ? s.active.head : resume;
        first = false;
        std::uint64_t steps = 0;
        bool joined = false;
        while (at != NO_INDEX) {
            const auto order = scalar_cmp(s.x_now[e], s.x_now[at]);
            if (order < 0) break;
            if (order == 0) {
                const auto slope = scalar_cmp(s.dxdy[e], s.dxdy[at]);
                if (slope < 0) break;
                if (slope == 0) {
                    s.rings.link(e, at);
                    joined = true;
                    break;
                }
            }
            at = s.active.next[at];
            if (++steps >= s.edge_count) QX_PANIC("Infinite loop detected when inserting new active edges");
        }
        if (joined) {
            resume = at;
        } else {
            s.active.insert(e, at);
            s.in_list[e] = 1;
            resume = e;
        }
    }
}

// Sorts the scanline's spans by x_from and merges overlapping and touching ones. Inlined: most
// scanlines have none, and a call on each of them shows in the fill's instruction count.
template <class State>
[[gnu::always_inline]] inline void merge_spans(State& s) {
    if (s.spans.empty()) return;
    small_sort(s.spans.span(), [](const HorizontalSpan& a, const HorizontalSpan& b) {
        return float_less(a.x_from, b.x_from);
    });
    std::size_t out = 0;
    for (std::size_t i = 1; i < s.spans.size(); ++i) {
        HorizontalSpan& current = s.spans[out];
        const HorizontalSpan next = s.spans[i];
        if (next.x_from <= current.x_to) {
            if (next.x_to > current.x_to) current.x_to = next.x_to;
        } else {
            s.spans[++out] = next;
        }
    }
    s.spans.truncate(out + 1);
}

// Edge e's x at height h: its end points exactly, else along its slope. Inlined into the
// crossing search's pass over the list, where a call cost the fill instructions.
template <class State>
[[gnu::always_inline]] inline float position_at(const State& s, std::uint64_t e, float h) {
    if (h == s.upper[e].y) return s.upper[e].x;
    if (h == s.lower[e].y) return s.lower[e].x;
    const float step = (h - s.upper[e].y) * s.dxdy[e];
    return s.upper[e].x + step;
}

// x_next of every active entry at y (as position_at); whether they increase strictly along the
// list. The list links only hold edge indices, so the arrays are read through plain pointers.
template <class State>
[[gnu::always_inline]] inline bool positions_increase(State& s, float y) {
    const Point* upper = s.upper.data;
    const Point* lower = s.lower.data;
    const float* dxdy = s.dxdy.data;
    const std::uint64_t* next = s.active.next.data;
    float* x_next = s.x_next.data;
    bool increasing = true;
    float last = -std::numeric_limits<float>::infinity();
    for (std::uint64_t e = s.active.head; e != NO_INDEX; e = next[e]) {
        // Selected by masks rather than branched on: which case holds changes from scanline to
        // scanline, and the compiler turns plain selects back into branches.
        const Point u = upper[e];
        const Point l = lower[e];
        const float step = (y - u.y) * dxdy[e];
        const std::uint32_t at_lower = 0u - static_cast<std::uint32_t>(y == l.y);
        const std::uint32_t at_upper = 0u - static_cast<std::uint32_t>(y == u.y);
        std::uint32_t bits = std::bit_cast<std::uint32_t>(u.x + step);
        bits = (bits & ~at_lower) | (std::bit_cast<std::uint32_t>(l.x) & at_lower);
        bits = (bits & ~at_upper) | (std::bit_cast<std::uint32_t>(u.x) & at_upper);
        const float x = std::bit_cast<float>(bits);
        x_next[e] = x;
        increasing &= last < x;
        last = x;
    }
    return increasing;
}

template <class State>
bool neighbours(const State& s, const SweepIntersection& i) {
    return s.active.next[i.a] == i.b || s.active.next[i.b] == i.a;
}

// Crossings scanned one by one before the crossing index takes over the search.
inline constexpr std::uint64_t LINEAR_CROSSING_SEARCH = 16;

// The first position in [from, end) whose crossing is of neighbouring entries, or `end`. Mostly
// the first few positions hold one; past them the crossing index answers, so that a band whose
// crossings rounding or coincidence put out of swap order does not cost the square of their count.
template <class State>
std::uint64_t neighbour_crossing(State& s, std::uint64_t from, std::uint64_t end) {
    if (!s.crossing_index.built) {
        const std::uint64_t stop = end - from > LINEAR_CROSSING_SEARCH ? from + LINEAR_CROSSING_SEARCH : end;
        for (std::uint64_t p = from; p < stop; ++p) {
            if (neighbours(s, s.intersections[p])) return p;
        }
        if (stop == end) return end;
    }
    return indexed_neighbour_crossing(s, from, end);
}

// Puts the crossing at `found` in place of the one at `cursor` (which takes its position) and
// swaps its two entries.
template <class State>
void take_crossing(State& s, std::uint64_t cursor, std::uint64_t found) {
    if (found != cursor) {
        note_crossing_moved(s, cursor, found);
        std::swap(s.intersections[cursor], s.intersections[found]);
    }
    const SweepIntersection& i = s.intersections[cursor];
    s.active.swap(i.a, i.b);
    note_entries_swapped(s, i.a, i.b);
}

// Makes crossing `index` one of neighbouring entries (taking the first later crossing of
// neighbours below `end` in its place when needed) and swaps them.
template <class State>
void adjacent_swap(State& s, std::uint64_t index, std::uint64_t end) {
    const std::uint64_t found = neighbour_crossing(s, index, end);
    QX_ASSERT(found < end, "index out of bounds: the len is {} but the index is {}", end, found);
    take_crossing(s, index, found);
}

// The crossings of the previous band that lie on the scanline, from the cursor on: each swaps
// two entries, across entries at the same x when no later crossing is of neighbours.
template <class State>
void swap_crossing_entries(State& s) {
    forget_crossing_index(s);
    const std::uint64_t end = s.intersections.size();
    for (std::uint64_t cursor = s.intersection_cursor; cursor < end; ++cursor) {
        const std::uint64_t found = neighbour_crossing(s, cursor, end);
        take_crossing(s, cursor, found == end ? cursor : found);
    }
    forget_crossing_index(s);
}

}  // namespace qx::tess::sweep_steps
