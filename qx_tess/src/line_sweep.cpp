// The line sweep's scanline loop: events, spans, winding walk and the scanline pass.
#include "line_sweep.hpp"

#include "qx_base/panic.hpp"
#include "qx_tess/scalar.hpp"
#include "sweep_steps.hpp"

#include <optional>
#include <utility>

namespace qx::tess {

// The state keeps pointers to rules and arena, so both must outlive it. The rule count is taken
// once, so rules have to be complete before this call.
void alloc_line_sweep(LineSweepState& s, std::span<const TessEdge> edges, ArenaList<WindingRule>& rules,
                      Arena& arena) {
    const std::uint64_t n = edges.size();
    alloc_sweep_core(s, n, arena);
    s.inside_count = arena_array<std::int32_t>(arena, n);
    s.has_line = arena_array<std::uint8_t>(arena, n);
    s.chain_of = arena_array_unset<std::uint64_t>(arena, n);
    s.old_chain_of = arena_array_unset<std::uint64_t>(arena, n);
    // Both chain arrays come from the arena unset, so "no chain" has to be written for each edge.
    for (std::uint64_t e = 0; e < n; ++e) {
        s.chain_of[e] = NO_INDEX;
        s.old_chain_of[e] = NO_INDEX;
    }
    load_sweep_edges(s, edges);
    s.snapshot = ArenaList<std::uint64_t>(arena);
    s.snapshot.reserve(n);
    s.points = ArenaList<Point>(arena);
    s.chains = ArenaList<LineChain>(arena);
    s.arena = &arena;
    s.rules = &rules;
    // A region is inside when its inside count equals this number. With no rules the test is 0 ==
    // 0, so the whole plane counts as inside and lines are drawn unclipped.
    s.clip_rule_count = static_cast<std::int32_t>(rules.size());
}

// join_line_chains links chains by point index, not by coordinates, so two chains meeting at the
// newest point join because both get its index here. Older points are not searched: recording A,
// B, A gives the indices 0, 1, 2.
std::uint64_t record_line_point(LineSweepState& s, float x, float y) {
    if (!s.points.empty()) {
        const Point last = s.points.back();
        if (last.x == x && last.y == y) return s.points.size() - 1;
    }
    s.points.push(Point{x, y});
    return s.points.size() - 1;
}

std::uint64_t start_line_chain(LineSweepState& s, float x, float y) {
    LineChain chain(*s.arena);
    chain.push(record_line_point(s, x, y));
    s.chains.push(chain);
    return s.chains.size() - 1;
}

// The chain must already hold a point for back() to read, which start_line_chain ensures. The test
// compares indices, so a place recorded earlier, with other points since, is appended again under
// a new index.
void extend_line_chain(LineSweepState& s, std::uint64_t c, float x, float y) {
    const std::uint64_t p = record_line_point(s, x, y);
    LineChain& chain = s.chains[c];
    if (chain.back() != p) chain.push(p);
}

// At a boundary the two sides differ, so one of them is inside. Elsewhere both sides are alike,
// and the count for the region right of e answers for both.
bool line_entry_visible(const LineSweepState& s, std::uint64_t e) {
    return s.state[e] != BoundaryState::NotBoundary || s.inside_count[e] == s.clip_rule_count;
}

namespace {

bool is_line(const LineSweepState& s, std::uint64_t e) { return s.rule[e] == NO_RULE; }

// Keeps the list as it arrives from above. This has to run before the events change the list, and
// before the winding walk and the scanline pass overwrite state and chain_of.
void take_snapshot(LineSweepState& s) {
    s.spans.clear();
    s.snapshot.clear();
    // The positions worked out for this height at the end of the previous round become the current
    // ones.
    std::swap(s.x_now, s.x_next);
    for (std::uint64_t e = s.active.head; e != NO_INDEX; e = s.active.next[e]) {
        s.old_state[e] = s.state[e];
        s.old_chain_of[e] = s.chain_of[e];
        s.snapshot.push(e);
    }
}

// Records the rule's winding at clip edge e, evaluates the predicate and updates the count.
void count_rule(LineSweepState& s, std::uint64_t e, std::int32_t& count) {
    WindingRule& rule = (*s.rules)[s.rule[e]];
    s.recorded_winding[e] = rule.winding;
    const std::uint8_t inside = rule.predicate(rule.winding) ? 1 : 0;
    // The count moves only when the predicate flips: outside to inside adds 1 - 0 = 1, no change
    // adds 0. A second member of the same rule in a ring therefore adds nothing.
    count += static_cast<std::int32_t>(inside) - static_cast<std::int32_t>(rule.inside);
    rule.inside = inside;
}

void winding_walk(LineSweepState& s) {
    // The rules' winding and inside fields are not reset here, so starting from 0 relies on the
    // previous walk having left each rule outside at the right end of the list.
    std::int32_t count = 0;
    bool prev_inside = s.clip_rule_count == 0;
    auto& rules = *s.rules;
    for (std::uint64_t e = s.active.head; e != NO_INDEX; e = s.active.next[e]) {
        if (s.rings.alone(e)) {
            if (is_line(s, e)) {
                s.has_line[e] = 1;
            } else {
                s.has_line[e] = 0;
                rules[s.rule[e]].winding += s.delta[e];
                count_rule(s, e, count);
            }
        } else {
            std::uint8_t line = 0;
            std::uint64_t o = e;
            // Ring members share one place, so all their deltas are added before a predicate is
            // evaluated. Each clip member then records the winding right of the whole ring, not a
            // value from partway through it.
            do {
                if (is_line(s, o)) {
                    line = 1;
                } else {
                    rules[s.rule[o]].winding += s.delta[o];
                }
                o = s.rings.ring_next[o];
            } while (o != e);
            s.has_line[e] = line;
            do {
                if (!is_line(s, o)) count_rule(s, o, count);
                o = s.rings.ring_next[o];
            } while (o != e);
        }
        s.inside_count[e] = count;
        const bool inside = count == s.clip_rule_count;
        BoundaryState state = BoundaryState::NotBoundary;
        // Left means the inside region starts at this entry, Right that it ends here. With no clip
        // rules prev_inside starts true and stays so, and each entry is NotBoundary.
        if (inside && !prev_inside) state = BoundaryState::Left;
        if (!inside && prev_inside) state = BoundaryState::Right;
        s.state[e] = state;
        prev_inside = inside;
    }
}

// Whether a boundary state makes the region right of the entry inside, given the left side.
bool after(BoundaryState state, bool before) {
    if (state == BoundaryState::Left) return true;
    if (state == BoundaryState::Right) return false;
    return before;
}

// The output at the scanline: arriving entries (the snapshot), leaving entries (the list) and the
// end points of the merged horizontal spans, walked together from left to right.
void scanline_pass(LineSweepState& s, float t) {
    // above and below say whether the region just right of the current position is inside, over
    // and under the scanline. They change only as entries are passed.
    const bool outside_inside = s.clip_rule_count == 0;  // the region left of every entry
    bool above = outside_inside;
    bool below = outside_inside;
    std::uint64_t run_first = NO_INDEX;
    std::size_t ui = 0;                 // snapshot cursor
    std::uint64_t e_next = s.active.head;
    // The parity carries meaning: an odd value says the walk has passed a span's left end and not
    // yet its right end.
    std::size_t span_point = 0;         // 2k: x_from of span k, 2k + 1: its x_to
    const std::size_t span_points = 2 * s.spans.size();
    auto span_x = [&](std::size_t p) { return p % 2 == 0 ? s.spans[p / 2].x_from : s.spans[p / 2].x_to; };

    while (ui < s.snapshot.size() || e_next != NO_INDEX || span_point < span_points) {
        std::uint64_t u = NO_INDEX;
        std::uint64_t e = NO_INDEX;
        const bool has_u = ui < s.snapshot.size();
        const bool has_e = e_next != NO_INDEX;
        float x_entries = 0;
        if (has_u && has_e) {
            const float xu = s.x_now[s.snapshot[ui]];
            const float xe = s.x_now[e_next];
            // Equal positions are taken as a pair, which lets a chain pass from the arriving entry
            // to the leaving one. Otherwise the left one goes first and the other waits for a
            // later round.
            if (xu == xe) {
                u = s.snapshot[ui];
                e = e_next;
            } else if (xu < xe) {
                u = s.snapshot[ui];
            } else {
                e = e_next;  // also when xu is NaN
            }
        } else if (has_u) {
            u = s.snapshot[ui];
        } else if (has_e) {
            e = e_next;
        }
        const bool has_entry = u != NO_INDEX || e != NO_INDEX;
        if (has_entry) x_entries = s.x_now[u != NO_INDEX ? u : e];
        bool take_span = false;
        if (span_point < span_points) {
            const float sx = span_x(span_point);
            if (!has_entry || sx < x_entries) {
                // The entries lie further right. Dropping them here leaves their cursors where
                // they are, so they come up again next round.
                u = e = NO_INDEX;  // the span end point alone
                take_span = true;
            } else if (sx == x_entries) {
                take_span = true;
            }
        }
        const float x = take_span ? span_x(span_point) : x_entries;
        if (u != NO_INDEX) ++ui;
        if (e != NO_INDEX) e_next = s.active.next[e];

        // Below and above.
        bool seen_below = below;
        if (e != NO_INDEX) {
            const bool below_before = below;
            below = after(s.state[e], below);
            // A line is visible when either side is inside, so the region left of e, read before
            // the update, counts as well as the one right of it.
            seen_below = below_before || below;
        }
        if (u != NO_INDEX) above = after(s.old_state[u], above);

        // Chains arriving from above and leaving downward.
        const std::uint64_t arriving = u != NO_INDEX ? s.old_chain_of[u] : NO_INDEX;
        if (arriving != NO_INDEX) {
            // A visible line goes on below, so the chain is handed over. A point is written only
            // where the slope changes; a straight line crossing the scanline gets none.
            if (seen_below && e != NO_INDEX && s.has_line[e]) {
                s.chain_of[e] = arriving;
                if (s.dxdy[u] != s.dxdy[e]) extend_line_chain(s, arriving, x, t);
            } else {
                extend_line_chain(s, arriving, x, t);
                // The arriving chain has ended, so e must not keep an index that the next snapshot
                // would carry on.
                if (e != NO_INDEX) s.chain_of[e] = NO_INDEX;
            }
        } else if (e != NO_INDEX) {
            s.chain_of[e] = seen_below && s.has_line[e] ? start_line_chain(s, x, t) : NO_INDEX;
        }

        // Runs of horizontal line edges.
        // The position is a span end point, or lies within a span when the waiting end point is
        // a span's x_to.
        if (take_span || span_point % 2 == 1) {
            const bool at_span_end = take_span && span_point % 2 == 1;
            const bool visible = above || below;
            // A run covers the visible part of a span. With a span from 2 to 8 and a clip region
            // that opens below at 4 and closes at 6, nothing starts at 2, the run starts at 4, the
            // chain 4 to 6 is written at 6, and the end point at 8 finds no open run.
            if (run_first == NO_INDEX) {
                if (visible && !at_span_end) run_first = record_line_point(s, x, t);
            } else if (!visible || at_span_end) {
                const std::uint64_t last = record_line_point(s, x, t);
                // A run that starts and ends on the same recorded point has no length and is
                // dropped.
                if (last != run_first) {
                    LineChain chain(*s.arena);
                    chain.push(run_first);
                    chain.push(last);
                    s.chains.push(chain);
                }
                run_first = NO_INDEX;
            }
        }
        if (take_span) ++span_point;
    }
}

}  // namespace

// The order of steps matters: the snapshot precedes all list changes, crossings waiting on this
// height are swapped before their list is cleared, and the walk sets the states that the pass
// reads.
void line_sweep(LineSweepState& s) {
    std::optional<float> height = sweep_steps::next_height(s);
    while (height) {
        const float t = *height;
        take_snapshot(s);
        sweep_steps::end_events(s, t);
        sweep_steps::swap_crossing_entries(s);
        sweep_steps::start_events(s, t, [&](std::uint64_t e) { return is_line(s, e); });
        sweep_steps::merge_spans(s);
        winding_walk(s);
        scanline_pass(s, t);
        height = sweep_steps::next_height(s);
        s.intersections.clear();
        s.intersection_cursor = 0;
        // With no active entries there is nothing to move or cross, but edges may still start at
        // the next height, so the loop goes on.
        if (!height || s.active.empty()) continue;
        // Fills x_next, which the crossing search compares to find pairs whose order changes, so
        // it has to come first.
        sweep_steps::positions_increase(s, *height);  // the positions; the line search always runs
        find_and_process_line_crossings(s, t, *height);
    }
}

}  // namespace qx::tess
