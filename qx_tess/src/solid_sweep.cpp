// The solid sweep's scanline loop: events, spans, winding walk and the contour step.
#include "solid_sweep.hpp"

#include "qx_base/panic.hpp"
#include "qx_tess/scalar.hpp"
#include "sweep_steps.hpp"

#include <optional>
#include <utility>

namespace qx::tess {

void alloc_sweep_scratch(SolidSweepState& s, std::uint64_t n, Arena& arena) {
    alloc_sweep_core(s, n, arena);
    s.items_inside = arena_array<std::int32_t>(arena, n);
    s.clips_inside = arena_array<std::int32_t>(arena, n);
    s.contour_of = arena_array_unset<std::uint64_t>(arena, n);
    s.old_contour_of = arena_array_unset<std::uint64_t>(arena, n);
    for (std::uint64_t e = 0; e < n; ++e) {
        s.contour_of[e] = NO_INDEX;
        s.old_contour_of[e] = NO_INDEX;
    }
    s.contours = ContourList(arena);
    s.previous_boundaries = ArenaList<std::uint64_t>(arena);
    s.previous_boundaries.reserve(n);
    s.current_boundaries = ArenaList<std::uint64_t>(arena);
    s.current_boundaries.reserve(n);
}

namespace {

// The previous beam's boundaries in list order, with their states and contours as they were.
// The list holds at most one entry per edge (room for every edge was reserved).
void take_snapshot(SolidSweepState& s) {
    std::uint64_t* out = s.previous_boundaries.data;
    std::size_t count = 0;
    for (std::uint64_t e = s.active.head; e != NO_INDEX; e = s.active.next[e]) {
        const BoundaryState state = s.state[e];
        if (state == BoundaryState::NotBoundary) continue;
        s.old_state[e] = state;
        s.old_contour_of[e] = s.contour_of[e];
        out[count++] = e;
    }
    s.previous_boundaries.length = count;
}

// Every edge's rule index is checked once against the rule list (solid_sweep); the walk reads the
// per-edge arrays and rules through plain pointers.
void winding_walk(SolidSweepState& s) {
    std::int32_t items = 0;
    std::int32_t clips = 0;
    bool prev_filled = false;
    std::uint64_t* boundaries = s.current_boundaries.data;  // room for every edge
    std::size_t count = 0;
    WindingRule* rules = s.rules->data;
    const std::uint64_t* rule_of = s.rule.data;
    const std::int32_t* delta = s.delta.data;
    const std::uint64_t* ring_next = s.rings.ring_next.data;
    const std::uint64_t* next = s.active.next.data;
    std::int32_t* recorded = s.recorded_winding.data;
    std::int32_t* items_inside = s.items_inside.data;
    std::int32_t* clips_inside = s.clips_inside.data;
    BoundaryState* states = s.state.data;
    const std::uint64_t clip_rules = s.clip_rule_count;
    // Records the winding left of o and counts its rule's change of inside.
    auto count_rule = [&](std::uint64_t o) {
        WindingRule& rule = rules[rule_of[o]];
        recorded[o] = rule.winding;
        const std::uint8_t inside = rule_inside(rule, rule.winding) ? 1 : 0;
        const std::int32_t change = static_cast<std::int32_t>(inside) - static_cast<std::int32_t>(rule.inside);
        rule.inside = inside;
        (rule.is_clip ? clips : items) += change;
    };
    for (std::uint64_t e = s.active.head; e != NO_INDEX; e = next[e]) {
        if (ring_next[e] == e) {
            rules[rule_of[e]].winding += delta[e];
            count_rule(e);
        } else {
            std::uint64_t o = e;
            do {
                rules[rule_of[o]].winding += delta[o];
                o = ring_next[o];
            } while (o != e);
            do {
                count_rule(o);
                o = ring_next[o];
            } while (o != e);
        }
        items_inside[e] = items;
        clips_inside[e] = clips;
        const bool filled = items != 0 && static_cast<std::uint64_t>(clips) == clip_rules;  // span_filled
        BoundaryState state = BoundaryState::NotBoundary;
        if (filled && !prev_filled) state = BoundaryState::Left;
        if (!filled && prev_filled) state = BoundaryState::Right;
        states[e] = state;
        if (state != BoundaryState::NotBoundary) boundaries[count++] = e;
        prev_filled = filled;
    }
    s.current_boundaries.length = count;
}

// ---- Contour step ---------------------------------------------------------------------------
// The previous beam's boundaries and the current beam's are walked together from left to right.
// Boundaries at one place (equal x, or within one merged horizontal span) form a group; in a
// group a leading Right of either list closes the region coming from the left, inner pairs end
// (previous) or start (current) regions on the span, and a trailing Left continues to the right.

struct ContourStep {
    SolidSweepState& s;
    float t;
    std::uint64_t region_contour = NO_INDEX;  // contour the open current region's Left carries
    std::uint64_t region_left = NO_INDEX;     // that Left boundary's edge
    std::uint64_t right_override = NO_INDEX;  // contour for the region's Right after a split

    float px(std::uint64_t e) const { return s.x_now[e]; }

    [[noreturn]] void inconsistent() const {
        QX_PANIC("internal error: entered unreachable code: inconsistent boundaries at scanline {}", t);
    }

    [[gnu::always_inline]] void left_going_on(std::uint64_t p, std::uint64_t c) {
        const std::uint64_t contour = s.old_contour_of[p];
        if (p != c) {
            const float x0 = px(p);
            const float x1 = px(c);
            std::uint64_t region = contour;
            if (x0 == x1) {
                if (s.dxdy[p] != s.dxdy[c]) region = push_left_chain_vertex(s.contours, contour, x0, t);
            } else {
                region = push_left_chain_vertex(s.contours, contour, x0, t);
                auto& v = s.contours[region].vertices;
                if (!(v.back().x == x1 && v.back().y == t && v.back().side == ContourSide::Left)) {
                    v.push(ContourVertex{x1, t, ContourSide::Left});
                }
            }
            s.contour_of[c] = region;
        }
        region_contour = s.contour_of[c];
        region_left = c;
        right_override = NO_INDEX;
    }

    [[gnu::always_inline]] void right_going_on(std::uint64_t p, std::uint64_t c) {
        if (region_contour == NO_INDEX) inconsistent();
        const std::uint64_t contour = region_contour;
        if (p == c) {
            if (right_override != NO_INDEX) s.contour_of[c] = right_override;
        } else {
            const float x0 = px(p);
            const float x1 = px(c);
            if (x0 == x1) {
                if (s.dxdy[p] != s.dxdy[c]) {
                    push_contour_vertex(s.contours, contour, x0, t);
                    s.contour_of[c] = contour;
                } else {
                    s.contour_of[c] = right_override != NO_INDEX ? right_override : s.old_contour_of[p];
                }
            } else {
                push_contour_vertex(s.contours, contour, x0, t);
                auto& v = s.contours[contour].vertices;
                if (!(v.back().x == x1 && v.back().y == t && v.back().side == ContourSide::Right)) {
                    v.push(ContourVertex{x1, t, ContourSide::Right});
                }
                s.contour_of[c] = contour;
            }
        }
        region_contour = NO_INDEX;
        region_left = NO_INDEX;
        right_override = NO_INDEX;
    }

    void run() {
        // Indices below stay under the lists' lengths by the loop conditions.
        const std::uint64_t* prev = s.previous_boundaries.data;
        const std::uint64_t* cur = s.current_boundaries.data;
        const std::size_t prev_size = s.previous_boundaries.size();
        const std::size_t cur_size = s.current_boundaries.size();
        const HorizontalSpan* spans = s.spans.data;
        const std::size_t span_count = s.spans.size();

        std::size_t i = 0, j = 0, span = 0;
        while (i < prev_size || j < cur_size) {
            float place;
            if (i < prev_size && (j >= cur_size || px(prev[i]) <= px(cur[j]))) {
                place = px(prev[i]);
            } else {
                place = px(cur[j]);
            }
            while (span < span_count && spans[span].x_to <= place) ++span;
            float group_end = place;
            if (span < span_count && spans[span].x_from <= place) group_end = spans[span].x_to;
            std::size_t pe = i, ce = j;
            while (pe < prev_size && px(prev[pe]) <= group_end) ++pe;
            while (ce < cur_size && px(cur[ce]) <= group_end) ++ce;
            if (pe == i && ce == j) inconsistent();  // a NaN position
            group(i, pe, j, ce);
            i = pe;
            j = ce;
        }
        finish();
    }

    // pi <= pe <= the previous list's length, ci <= ce <= the current list's.
    void group(std::size_t pi, std::size_t pe, std::size_t ci, std::size_t ce) {
        const std::uint64_t* prev = s.previous_boundaries.data;
        const std::uint64_t* cur = s.current_boundaries.data;
        if (pe - pi == 1 && ce - ci == 1 && s.old_state[prev[pi]] == s.state[cur[ci]]) {
            // The common group: one boundary goes on as the same side (what the general case
            // below does for it, without its bookkeeping).
            if (s.state[cur[ci]] == BoundaryState::Right) {
                right_going_on(prev[pi], cur[ci]);
            } else {
                left_going_on(prev[pi], cur[ci]);
            }
            return;
        }
        const bool lead_p = pi < pe && s.old_state[prev[pi]] == BoundaryState::Right;
        const bool lead_c = ci < ce && s.state[cur[ci]] == BoundaryState::Right;
        const std::uint64_t first_p = lead_p ? prev[pi] : NO_INDEX;
        const std::uint64_t first_c = lead_c ? cur[ci] : NO_INDEX;
        if (lead_p) ++pi;
        if (lead_c) ++ci;
        const bool trail_p = pe > pi && s.old_state[prev[pe - 1]] == BoundaryState::Left;
        const bool trail_c = ce > ci && s.state[cur[ce - 1]] == BoundaryState::Left;
        const std::uint64_t last_p = trail_p ? prev[pe - 1] : NO_INDEX;
        const std::uint64_t last_c = trail_c ? cur[ce - 1] : NO_INDEX;
        const bool merge = lead_p && !lead_c && trail_p && !trail_c;
        const bool split = lead_c && !lead_p && trail_c && !trail_p;

        if (lead_p && lead_c) {
            right_going_on(first_p, first_c);
        } else if (lead_p && !merge) {
            pair_right(first_p, NO_INDEX);
        } else if (lead_c && !split) {
            pair_right(NO_INDEX, first_c);
        }
        const std::size_t inner_pe = trail_p ? pe - 1 : pe;
        const std::size_t inner_ce = trail_c ? ce - 1 : ce;
        if ((inner_pe - pi) % 2 != 0 || (inner_ce - ci) % 2 != 0) inconsistent();
        for (std::size_t k = pi; k < inner_pe; k += 2) {
            const std::uint64_t l = prev[k], r = prev[k + 1];
            if (s.old_state[l] != BoundaryState::Left) inconsistent();
            close_contour(s.contours, s.old_contour_of[l], px(l), px(r), t);
        }
        for (std::size_t k = ci; k < inner_ce; k += 2) {
            const std::uint64_t l = cur[k], r = cur[k + 1];
            if (s.state[l] != BoundaryState::Left) inconsistent();
            const std::uint64_t c = start_contour(s.contours, px(l), px(r), t);
            s.contour_of[l] = c;
            s.contour_of[r] = c;
        }
        if (trail_p && trail_c) {
            left_going_on(last_p, last_c);
        } else if (merge) {
            // The gap between two previous regions closes; the left region's contour carries on
            // and the right region's contour is linked behind it.
            if (region_contour == NO_INDEX) inconsistent();
            push_contour_edge(s.contours, region_contour, s.old_contour_of[last_p], px(first_p), px(last_p), t);
            right_override = NO_INDEX;  // the right side is the merged-in region's
        } else if (split) {
            // A hole opens inside the region.
            if (region_contour == NO_INDEX) inconsistent();
            const auto [left, right] =
                find_left_contour_index(s.contours, region_contour, px(first_c), px(last_c), t);
            s.contour_of[first_c] = left;
            if (region_left != NO_INDEX) s.contour_of[region_left] = left;
            s.contour_of[last_c] = right;
            region_contour = right;
            region_left = last_c;
            right_override = right;
        } else if (trail_p) {
            pair_left(last_p, NO_INDEX);
        } else if (trail_c) {
            pair_left(NO_INDEX, last_c);
        }
    }

    // A boundary of one beam without its partner at this place: rounding put the partner a few
    // units in the last place away (an edge that ends on a point another one only passes near).
    // The two are paired across the groups as if a span joined them.
    std::uint64_t waiting_prev_right = NO_INDEX, waiting_cur_right = NO_INDEX;
    std::uint64_t waiting_prev_left = NO_INDEX, waiting_cur_left = NO_INDEX;

    void pair_right(std::uint64_t p, std::uint64_t c) {
        if (p != NO_INDEX && waiting_cur_right != NO_INDEX) {
            right_going_on(p, std::exchange(waiting_cur_right, NO_INDEX));
        } else if (c != NO_INDEX && waiting_prev_right != NO_INDEX) {
            right_going_on(std::exchange(waiting_prev_right, NO_INDEX), c);
        } else if (c != NO_INDEX && waiting_cur_left != NO_INDEX) {
            // A region starting here whose Left and Right rounding put a step apart: the inner
            // pair one group would have started.
            const std::uint64_t l = std::exchange(waiting_cur_left, NO_INDEX);
            const std::uint64_t contour = start_contour(s.contours, px(l), px(c), t);
            s.contour_of[l] = contour;
            s.contour_of[c] = contour;
        } else if (p != NO_INDEX && waiting_prev_left != NO_INDEX) {
            // A region ending here whose Left and Right rounding put a step apart: the inner pair
            // one group would have closed.
            const std::uint64_t l = std::exchange(waiting_prev_left, NO_INDEX);
            close_contour(s.contours, s.old_contour_of[l], px(l), px(p), t);
        } else if (p != NO_INDEX && waiting_prev_right == NO_INDEX) {
            waiting_prev_right = p;
        } else if (c != NO_INDEX && waiting_cur_right == NO_INDEX) {
            waiting_cur_right = c;
        } else {
            inconsistent();
        }
    }

    void pair_left(std::uint64_t p, std::uint64_t c) {
        if (p != NO_INDEX && waiting_cur_left != NO_INDEX) {
            left_going_on(p, std::exchange(waiting_cur_left, NO_INDEX));
        } else if (c != NO_INDEX && waiting_prev_left != NO_INDEX) {
            left_going_on(std::exchange(waiting_prev_left, NO_INDEX), c);
        } else if (p != NO_INDEX && waiting_prev_left == NO_INDEX) {
            waiting_prev_left = p;
        } else if (c != NO_INDEX && waiting_cur_left == NO_INDEX) {
            waiting_cur_left = c;
        } else {
            inconsistent();
        }
    }

    void finish() const {
        if (waiting_prev_right != NO_INDEX || waiting_cur_right != NO_INDEX || waiting_prev_left != NO_INDEX ||
            waiting_cur_left != NO_INDEX) {
            inconsistent();
        }
    }
};

// The nearest boundary left of list entry e, or NO_INDEX.
std::uint64_t boundary_left_of(const SolidSweepState& s, std::uint64_t e) {
    std::uint64_t left = s.active.prev[e];
    while (left != NO_INDEX && s.state[left] == BoundaryState::NotBoundary) left = s.active.prev[left];
    return left;
}

// Edge f takes the place of edge e ending where f starts: list entry, winding, counts, state, and
// the boundary goes on through the vertex (left_going_on / right_going_on with equal positions;
// a contour with no merge pending behind it takes the vertex directly).
void hand_over_edge(SolidSweepState& s, std::uint64_t e, std::uint64_t f, float t) {
    s.active.replace(e, f);
    s.in_list[e] = 0;
    s.in_list[f] = 1;
    s.recorded_winding[f] = s.recorded_winding[e];
    s.items_inside[f] = s.items_inside[e];
    s.clips_inside[f] = s.clips_inside[e];
    const BoundaryState state = s.state[e];
    s.state[f] = state;
    if (state == BoundaryState::Left) {
        std::uint64_t contour = s.contour_of[e];
        if (s.dxdy[e] != s.dxdy[f]) {
            MonotoneContour& c = s.contours[contour];
            if (c.next == NO_INDEX) {
                push_unless_equal(c, s.x_now[e], t, ContourSide::Left);
            } else {
                contour = push_left_chain_vertex(s.contours, contour, s.x_now[e], t);
            }
        }
        s.contour_of[f] = contour;
    } else if (state == BoundaryState::Right) {
        if (s.dxdy[e] != s.dxdy[f]) {
            // The region's contour as its Left boundary carries it now (it may have gone on
            // through a vertex of this scanline).
            const std::uint64_t region_contour = s.contour_of[boundary_left_of(s, f)];
            MonotoneContour& c = s.contours[region_contour];
            if (c.next == NO_INDEX) {
                push_unless_equal(c, s.x_now[e], t, ContourSide::Right);
            } else {
                push_contour_vertex(s.contours, region_contour, s.x_now[e], t);
            }
            s.contour_of[f] = region_contour;
        } else {
            s.contour_of[f] = s.contour_of[e];
        }
    }
}

// Most scanlines hold vertices where an edge ends and the next edge of its contour starts. When
// that is all that happens there (the ends and starts pair up at their points, no horizontal
// edge, no crossing above, positions strictly increasing), the scanline's steps would put each
// new edge in its old one's place, give it the old one's winding, counts and state, change
// nothing elsewhere and touch only those boundaries' contours. hand_over does exactly that in
// place, left to right; it changes nothing and returns false when the scanline is not of that
// kind.
bool hand_over(SolidSweepState& s, float t) {
    if (!s.positions_increasing || !s.intersections.empty()) return false;
    const std::uint64_t n = s.edge_count;
    std::uint64_t count = 0;  // ends at t, in x order (as the list holds them)
    while (s.next_end + count < n && s.lower[s.end_order[s.next_end + count]].y == t) ++count;
    if (count == 0 || s.next_start + count > n) return false;
    if (s.next_start + count < n && s.upper[s.next_start + count].y == t) return false;
    for (std::uint64_t i = 0; i < count; ++i) {
        const std::uint64_t e = s.end_order[s.next_end + i];
        const std::uint64_t f = s.next_start + i;
        if (s.upper[f].y != t) return false;
        if (sweep_steps::is_horizontal(s, e) || sweep_steps::is_horizontal(s, f)) return false;
        if (!s.in_list[e] || !s.rings.alone(e)) return false;
        if (s.rule[e] != s.rule[f] || s.delta[e] != s.delta[f]) return false;
        if (!(s.x_now[e] == s.upper[f].x)) return false;
        if (s.state[e] == BoundaryState::Right) {
            const std::uint64_t left = boundary_left_of(s, e);
            if (left == NO_INDEX || s.state[left] != BoundaryState::Left) return false;  // the full steps report it
        }
    }
    for (std::uint64_t i = 0; i < count; ++i) hand_over_edge(s, s.end_order[s.next_end + i], s.next_start + i, t);
    s.next_end += count;
    s.next_start += count;
    return true;
}

}  // namespace

void solid_sweep(SolidSweepState& s) {
    for (std::uint64_t e = 0; e < s.edge_count; ++e) {
        QX_ASSERT(s.rule[e] < s.rules->size(), "index out of bounds: the len is {} but the index is {}",
                  s.rules->size(), s.rule[e]);
    }
    std::optional<float> height = sweep_steps::next_height(s);
    while (height) {
        const float t = *height;
        s.spans.clear();
        std::swap(s.x_now, s.x_next);
        if (!(s.hand_over_in_place && hand_over(s, t))) {
            take_snapshot(s);
            sweep_steps::end_events(s, t);
            sweep_steps::swap_crossing_entries(s);
            sweep_steps::start_events(s, t, [](std::uint64_t) { return true; });
            sweep_steps::merge_spans(s);
            winding_walk(s);
            ContourStep{s, t}.run();
            s.intersections.clear();
            s.intersection_cursor = 0;
        }
        // The crossing stage: positions on the next scanline; when they increase strictly no pair
        // changed order and none meets there, and the search would record nothing.
        height = sweep_steps::next_height(s);
        s.positions_increasing = false;
        if (!height || s.active.empty()) continue;
        s.positions_increasing = sweep_steps::positions_increase(s, *height);
        if (!s.positions_increasing) process_crossings(s, t, *height);
    }
}

}  // namespace qx::tess

