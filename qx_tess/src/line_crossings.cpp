// The crossing stage of the line sweep: every pair of active entries whose order changes between
// the scanline t and the next one y' gets one crossing point; crossings above y' are processed in
// (y, x) order, each swapping two neighbouring entries, bringing windings and inside counts up to
// date and starting, ending or handing over chains where visibility changes at the crossing.
// Crossings on y' wait for the next scanline.
#include "line_sweep.hpp"
#include "qx_base/panic.hpp"
#include "qx_tess/scalar.hpp"
#include "sweep_steps.hpp"

#include <cmath>
#include <limits>

namespace qx::tess {
namespace {

using sweep_steps::position_at;

void record_crossing(LineSweepState& s, std::uint64_t a, std::uint64_t b, float t, float y_next) {
    const bool b_base = std::fabs(s.dxdy[b]) > std::fabs(s.dxdy[a]);
    const std::uint64_t base = b_base ? b : a;
    const std::uint64_t other = b_base ? a : b;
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
    } else if (yi < t || std::isnan(yi)) {  // above the band, or parallel edges rounding put out of order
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

// One pass over the list with a scratch stack (through stack_next) kept in decreasing x_next.
void find_crossings(LineSweepState& s, float t, float y_next) {
    std::uint64_t top = NO_INDEX;
    for (std::uint64_t b = s.active.head; b != NO_INDEX; b = s.active.next[b]) {
        std::uint64_t above = NO_INDEX;
        std::uint64_t a = top;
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
            above = a;
            a = s.stack_next[a];
        }
        s.stack_next[b] = a;
        if (above == NO_INDEX) {
            top = b;
        } else {
            s.stack_next[above] = b;
        }
    }
}

// After a and b swapped (b now left of a): recorded windings and inside counts as a new winding
// walk over the new order would give them, in time linear in the members of the two rings. The
// region right of a keeps what the region right of b had; the new middle region gets the windings
// left of a plus b's deltas.
void update_windings(LineSweepState& s, std::uint64_t a, std::uint64_t b) {
    auto& rules = *s.rules;
    std::int32_t change = 0;
    each_rule_change(s, rules, a, b, [&](std::uint64_t rule, std::int32_t before, std::int32_t after) {
        const WindingRule& r = rules[rule];
        change += (r.predicate(after) ? 1 : 0) - (r.predicate(before) ? 1 : 0);
    });
    shift_recorded_windings(s, rules, a, b);
    const std::int32_t a_count = s.inside_count[a];
    s.inside_count[a] = s.inside_count[b];
    s.inside_count[b] = a_count + change;
}

struct CrossingEffects {
    LineSweepState& s;
    float x, y;

    void end(std::uint64_t e) {
        auto& J = s.chain_of;
        if (J[e] == NO_INDEX) return;
        extend_line_chain(s, J[e], x, y);
        J[e] = NO_INDEX;
    }
    void start(std::uint64_t e) {
        if (s.has_line[e]) s.chain_of[e] = start_line_chain(s, x, y);
    }
    void hand(std::uint64_t e, std::uint64_t f) {
        auto& J = s.chain_of;
        if (J[e] == NO_INDEX) {
            start(f);
            return;
        }
        extend_line_chain(s, J[e], x, y);
        if (s.has_line[f]) J[f] = J[e];
        J[e] = NO_INDEX;
    }
};

void apply_crossing_table(LineSweepState& s, const SweepIntersection& i, bool old_middle_inside) {
    using enum BoundaryState;
    const std::uint64_t a = i.a, b = i.b;
    const BoundaryState sa = s.state[a], sb = s.state[b];
    const bool middle_inside = s.inside_count[b] == s.clip_rule_count;
    CrossingEffects fx{s, i.x, i.y};
    auto set = [&](BoundaryState na, BoundaryState nb) {
        s.state[a] = na;
        s.state[b] = nb;
    };
    if (sa == Left && sb == Left) QX_PANIC("internal error: entered unreachable code: a left-left intersection should be impossible");
    if (sa == Right && sb == Right) QX_PANIC("internal error: entered unreachable code: a right-right intersection should be impossible");
    if (sa == Left && sb == NotBoundary) {
        if (middle_inside) {
            set(NotBoundary, Left);
        } else {
            fx.end(b);
        }
    } else if (sa == Left && sb == Right) {
        if (middle_inside) {
            set(Right, Left);
        } else {
            fx.end(a);
            fx.end(b);
            set(NotBoundary, NotBoundary);
        }
    } else if (sa == NotBoundary && sb == Left) {
        if (middle_inside) {
            fx.start(a);
        } else {
            fx.hand(b, a);
            set(Left, NotBoundary);
        }
    } else if (sa == NotBoundary && sb == NotBoundary) {
        if (!old_middle_inside && middle_inside) {
            fx.start(a);
            fx.start(b);
            set(Right, Left);
        } else if (old_middle_inside && !middle_inside) {
            set(Left, Right);
        }
    } else if (sa == NotBoundary && sb == Right) {
        if (middle_inside) {
            set(Right, NotBoundary);
        } else {
            fx.end(a);
        }
    } else if (sa == Right && sb == NotBoundary) {
        if (middle_inside) {
            fx.start(b);
        } else {
            fx.hand(a, b);
            set(NotBoundary, Right);
        }
    } else if (sa == Right && sb == Left) {
        if (middle_inside) {
            set(NotBoundary, NotBoundary);
        } else {
            set(Left, Right);
        }
    }
}

}  // namespace

void find_and_process_line_crossings(LineSweepState& s, float t, float y_next) {
    find_crossings(s, t, y_next);
    if (s.intersections.empty()) return;
    small_sort(s.intersections.span(), [](const SweepIntersection& p, const SweepIntersection& q) {
        return float_less(p.y, q.y) || (!float_less(q.y, p.y) && float_less(p.x, q.x));
    });
    std::uint64_t below = 0;
    while (below < s.intersections.size() && s.intersections[below].y < y_next) ++below;
    forget_crossing_index(s);
    for (s.intersection_cursor = 0; s.intersection_cursor < below; ++s.intersection_cursor) {
        sweep_steps::adjacent_swap(s, s.intersection_cursor, below);
        const SweepIntersection i = s.intersections[s.intersection_cursor];
        const bool old_middle_inside = s.inside_count[i.a] == s.clip_rule_count;
        update_windings(s, i.a, i.b);
        apply_crossing_table(s, i, old_middle_inside);
    }
    forget_crossing_index(s);  // the list changes before the crossings on y' are taken
}

}  // namespace qx::tess
