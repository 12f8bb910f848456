// The crossing stage of the solid sweep: every pair of active entries whose order changes between
// the scanline t and the next one y' gets one crossing point; crossings above y' are processed in
// (y, x) order, each swapping two neighbouring entries, bringing windings and inside counts up to
// date and changing the contours at the crossing point. Crossings on y' wait for the next scanline.
#include "qx_base/panic.hpp"
#include "qx_tess/scalar.hpp"
#include "solid_sweep.hpp"
#include "sweep_steps.hpp"

#include <cmath>
#include <limits>

namespace qx::tess {
namespace {

using sweep_steps::adjacent_swap;
using sweep_steps::position_at;

void record_crossing(SolidSweepState& s, std::uint64_t a, std::uint64_t b, float t, float y_next) {
    const bool a_base = std::fabs(s.dxdy[a]) >= std::fabs(s.dxdy[b]);
    const std::uint64_t base = a_base ? a : b;
    const std::uint64_t other = a_base ? b : a;
    const float lead = (s.upper[base].y - s.upper[other].y) * s.dxdy[other];
    const float numerator = lead + s.upper[other].x - s.upper[base].x;
    const float dy = numerator / (s.dxdy[base] - s.dxdy[other]);
    const float yi = s.upper[base].y + dy;
    float x, y;
    if (yi >= y_next) {
        y = (std::isinf(y_next) && y_next < 0) || std::isnan(y_next)
                ? y_next
                : std::nextafter(y_next, -std::numeric_limits<float>::infinity());
        x = position_at(s, other, y);
    } else if (yi < t || std::isnan(yi)) {
        // Parallel edges that rounding put out of order meet at the beam's top.
        y = t;
        x = position_at(s, other, t);
    } else {
        y = yi;
        const float step = s.dxdy[base] * dy;
        x = s.upper[base].x + step;
    }
    if (y == y_next) QX_PANIC("assertion failed: vertex.y != scanbeam_high_y");
    s.intersections.push(SweepIntersection{x, y, a, b});
}

void find_crossings(SolidSweepState& s, float t, float y_next) {
    // Every entry's insertion into a scratch list ordered by decreasing x_next (linked through
    // stack_next) against the entries left of it.
    std::uint64_t head = NO_INDEX;
    for (std::uint64_t b = s.active.head; b != NO_INDEX; b = s.active.next[b]) {
        std::uint64_t before = NO_INDEX;
        std::uint64_t a = head;
        while (a != NO_INDEX) {
            const auto order = scalar_cmp(s.x_next[a], s.x_next[b]);
            if (order < 0) break;
            if (order == 0) {
                if (s.lower[a].y > y_next && s.lower[b].y > y_next && s.dxdy[a] > s.dxdy[b]) {
                    s.intersections.push(SweepIntersection{s.x_next[b], y_next, a, b});
                }
            } else {
                record_crossing(s, a, b, t, y_next);
            }
            before = a;
            a = s.stack_next[a];
        }
        s.stack_next[b] = a;
        if (before == NO_INDEX) {
            head = b;
        } else {
            s.stack_next[before] = b;
        }
    }
}

// After a and b swapped (b now left of a): recorded windings and counters as a new winding walk
// would give them, in time linear in the members of the two rings.
void update_windings(SolidSweepState& s, std::uint64_t a, std::uint64_t b) {
    auto& rules = *s.rules;
    std::int32_t items_change = 0;
    std::int32_t clips_change = 0;
    each_rule_change(s, rules, a, b, [&](std::uint64_t rule, std::int32_t before, std::int32_t after) {
        const WindingRule& r = rules[rule];
        const std::int32_t change = (r.predicate(after) ? 1 : 0) - (r.predicate(before) ? 1 : 0);
        (r.is_clip ? clips_change : items_change) += change;
    });
    if (s.rings.alone(a) && s.rings.alone(b)) {
        if (s.rule[a] == s.rule[b]) {
            const std::int32_t da = s.delta[a];
            s.recorded_winding[a] += s.delta[b];
            s.recorded_winding[b] -= da;
        }
    } else {
        shift_recorded_windings(s, rules, a, b);
    }
    const std::int32_t a_items = s.items_inside[a];
    const std::int32_t a_clips = s.clips_inside[a];
    s.items_inside[a] = s.items_inside[b];
    s.clips_inside[a] = s.clips_inside[b];
    s.items_inside[b] = a_items + items_change;
    s.clips_inside[b] = a_clips + clips_change;
}

std::uint64_t nearest_boundary(const SolidSweepState& s, std::uint64_t from, bool leftwards) {
    std::uint64_t e = from;
    for (;;) {
        e = leftwards ? s.active.prev[e] : s.active.next[e];
        QX_ASSERT(e != NO_INDEX, "index out of bounds: no boundary {} of a hole", leftwards ? "left" : "right");
        if (s.state[e] != BoundaryState::NotBoundary) return e;
    }
}

void apply_crossing_table(SolidSweepState& s, const SweepIntersection& i, bool old_filled, bool new_filled) {
    using enum BoundaryState;
    const std::uint64_t a = i.a, b = i.b;
    const float x = i.x, y = i.y;
    auto& J = s.contour_of;
    auto& contours = s.contours;
    const BoundaryState sa = s.state[a], sb = s.state[b];
    auto set = [&](BoundaryState na, BoundaryState nb) {
        s.state[a] = na;
        s.state[b] = nb;
    };
    if (sa == Left && sb == Left) QX_PANIC("internal error: entered unreachable code: a left-left intersection should be impossible");
    if (sa == Right && sb == Right) QX_PANIC("internal error: entered unreachable code: a right-right intersection should be impossible");
    if (sa == Left && sb == Right) {
        close_contour(contours, J[a], x, x, y);
        if (new_filled) {
            const std::uint64_t c = start_contour(contours, x, x, y);
            set(Right, Left);
            J[a] = J[b] = c;
        } else {
            set(NotBoundary, NotBoundary);
            J[a] = J[b] = NO_INDEX;
        }
    } else if (sa == Left && sb == NotBoundary) {
        if (new_filled) {
            const std::uint64_t c = push_left_chain_vertex(contours, J[a], x, y);
            set(NotBoundary, Left);
            J[a] = J[b] = c;
        } else {
            J[b] = NO_INDEX;
        }
    } else if (sa == Right && sb == NotBoundary) {
        if (new_filled) {
            J[b] = J[a];
        } else {
            const std::uint64_t c = push_right_chain_vertex(contours, J[a], x, y);
            set(NotBoundary, Right);
            J[a] = NO_INDEX;
            J[b] = c;
        }
    } else if (sa == Right && sb == Left) {
        if (new_filled) {
            push_contour_edge(contours, J[a], J[b], x, x, y);
            set(NotBoundary, NotBoundary);
            J[b] = J[a];
        } else {
            const std::uint64_t r = push_right_chain_vertex(contours, J[a], x, y);
            const std::uint64_t l = push_left_chain_vertex(contours, J[b], x, y);
            set(Left, Right);
            J[a] = l;
            J[b] = r;
        }
    } else if (sa == NotBoundary && sb == Left) {
        if (new_filled) {
            J[a] = J[b];
        } else {
            const std::uint64_t c = push_left_chain_vertex(contours, J[b], x, y);
            set(Left, NotBoundary);
            J[a] = c;
            J[b] = NO_INDEX;
        }
    } else if (sa == NotBoundary && sb == Right) {
        if (new_filled) {
            const std::uint64_t c = push_right_chain_vertex(contours, J[b], x, y);
            set(Right, NotBoundary);
            J[a] = J[b] = c;
        } else {
            J[a] = NO_INDEX;
        }
    } else if (old_filled && !new_filled) {
        // A hole opens at the crossing point.
        const std::uint64_t l_bound = nearest_boundary(s, b, true);
        const std::uint64_t r_bound = nearest_boundary(s, a, false);
        const auto [l, r] = find_left_contour_index(contours, J[l_bound], x, x, y);
        set(Left, Right);
        J[b] = J[l_bound] = l;
        J[a] = J[r_bound] = r;
    } else if (new_filled && !old_filled) {
        const std::uint64_t c = start_contour(contours, x, x, y);
        set(Right, Left);
        J[a] = J[b] = c;
    }
}

}  // namespace

void process_crossings(SolidSweepState& s, float t, float y_next) {
    find_crossings(s, t, y_next);
    if (s.intersections.empty()) return;
    small_sort(s.intersections.span(), [](const SweepIntersection& p, const SweepIntersection& q) {
        return float_less(p.y, q.y) || (!float_less(q.y, p.y) && float_less(p.x, q.x));
    });
    std::uint64_t below = 0;  // crossings above y' come first
    while (below < s.intersections.size() && s.intersections[below].y < y_next) ++below;
    float last_x = 0, last_y = -std::numeric_limits<float>::infinity();
    forget_crossing_index(s);
    for (s.intersection_cursor = 0; s.intersection_cursor < below; ++s.intersection_cursor) {
        adjacent_swap(s, s.intersection_cursor, below);
        SweepIntersection i = s.intersections[s.intersection_cursor];
        // A crossing taken after a later one (its entries became neighbours only through that
        // swap) lies where that one does, within rounding (several edges through one point):
        // its point is not allowed below the last one, so that contours never step back in y.
        if (i.y < last_y) {
            i.x = last_x;
            i.y = last_y;
        }
        last_x = i.x;
        last_y = i.y;
        const bool old_filled = span_filled(s, i.a);
        update_windings(s, i.a, i.b);
        const bool new_filled = span_filled(s, i.b);
        apply_crossing_table(s, i, old_filled, new_filled);
    }
    forget_crossing_index(s);  // the list changes before the crossings on y' are taken
}

}  // namespace qx::tess

