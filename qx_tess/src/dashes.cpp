#include "dashes.hpp"

#include <cmath>
#include <limits>

namespace qx::tess {

float sanitized_dash(float entry) { return std::isfinite(entry) && entry > 0 ? entry : 0.0f; }

bool DashCursor::advance() {
    const bool was_on = on;
    on = !on;
    index = (index + 1) % pattern.size();
    remaining = entry(index);
    return was_on;
}

namespace {

constexpr float EPS = DASH_TOLERANCE;

// trunc(a / b) as a saturating signed 64-bit integer (NaN gives 0); whether it is odd.
bool odd_quotient(float a, float b) {
    const float q = std::trunc(a / b);
    if (!(q == q)) return false;
    if (q >= 9.2233720e18f || q <= -9.2233720e18f) return false;  // saturated: an even extreme
    return (static_cast<std::int64_t>(q) & 1) != 0;
}

// Where a forward phase ends: inside the current entry (rest below 0) or at its end.
void finish_phase(DashCursor& c, float rest) {
    if (rest < -EPS) {
        c.remaining = -rest;
    } else {
        c.advance();
    }
}

// Consumes rest from the current entry on.
void apply_dash_phase(DashCursor& c, float rest) {
    const std::uint64_t len = c.pattern.size();
    const std::uint64_t start = c.index;
    for (;;) {
        rest -= c.entry(c.index);
        if (rest <= EPS) break;
        c.on = !c.on;
        c.index = (c.index + 1) % len;
        if (c.index == start) break;
    }
    finish_phase(c, rest);
}

enum class Backward { Inside, AtStart, Passed };

// One backward walk from index len - 1 over x (steps 9 and 10).
Backward walk_backward(DashCursor& c, float& x, float& sum) {
    const std::uint64_t len = c.pattern.size();
    c.index = len - 1;
    for (;;) {
        const float e = c.entry(c.index);
        sum += e;
        const float r = x - e;
        if (r < -EPS) {
            c.remaining = x;
            return Backward::Inside;
        }
        if (std::fabs(r) <= EPS) {
            c.remaining = e;
            return Backward::AtStart;
        }
        c.on = !c.on;
        x = r;
        if (c.index == 0) return Backward::Passed;
        --c.index;
    }
}

}  // namespace

std::optional<DashCursor> start_dash_cursor(std::span<const float> pattern, float phase) {
    if (pattern.empty()) return std::nullopt;
    if (!std::isfinite(phase)) phase = 0;
    const std::uint64_t len = pattern.size();
    DashCursor c{pattern, 0, true, 0};
    float largest = 0;
    for (std::uint64_t i = 0; i < len; ++i) largest = std::max(largest, c.entry(i));
    // Entries that all lie within the tolerance would never move the walk: no dashing.
    if (!(largest > EPS)) return std::nullopt;
    if (std::fabs(phase) <= EPS) {
        c.remaining = c.entry(0);
        return c;
    }
    if (phase > 0) {
        float sum = c.entry(0);
        float rest = phase - c.entry(0);
        bool passed = false;
        while (rest > EPS) {
            c.on = !c.on;
            if (c.index == len - 1) {
                c.index = 0;
                passed = true;
                break;
            }
            ++c.index;
            sum += c.entry(c.index);
            rest -= c.entry(c.index);
        }
        if (!passed) {
            if (sum == 0) return std::nullopt;
            finish_phase(c, rest);
            return c;
        }
        const float total = sum;
        if (total == 0) return std::nullopt;
        const float rest2 = std::fmod(rest, total);
        if (len % 2 == 1 && odd_quotient(rest, total)) c.on = !c.on;
        if (rest2 <= EPS) {
            c.remaining = c.entry(c.index);
            return c;
        }
        apply_dash_phase(c, rest2);
        return c;
    }
    // Negative phase: backwards from the pattern's start; the entry before it is never drawn.
    float x = -phase;
    float sum = 0;
    c.on = false;
    if (walk_backward(c, x, sum) != Backward::Passed) return c;
    const float total = sum;
    if (total == 0) return std::nullopt;
    float m = std::fmod(x, total);
    if (len % 2 == 1 && odd_quotient(x, total)) c.on = !c.on;
    if (m <= EPS) {
        c.on = !c.on;
        c.index = 0;
        c.remaining = c.entry(0);
        return c;
    }
    float unused = 0;
    if (walk_backward(c, m, unused) == Backward::Passed) {  // only through rounding
        c.index = 0;
        c.remaining = c.entry(0);
        c.on = !c.on;  // as it was before the last toggle
    }
    return c;
}

PathWalker::PathWalker(std::span<const Point> pts, bool is_closed)
    : points(pts), closed(is_closed), next_index(pts.size() > 1 ? 1 : NO_INDEX), current(pts[0]) {}

std::optional<Point> PathWalker::step() {
    if (!(remaining > EPS) || over()) return std::nullopt;
    const Point q = points[next_index];
    const float dx = q.x - current.x, dy = q.y - current.y;
    const float length = std::sqrt(dx * dx + dy * dy);
    const float d = remaining - length;
    Point reached = q;
    if (d < -EPS) {
        const float k = remaining / length;
        reached = {current.x + dx * k, current.y + dy * k};
    } else if (next_index == 0) {
        next_index = NO_INDEX;  // a closed walk is back at p0
    } else if (next_index + 1 < points.size()) {
        ++next_index;
    } else {
        next_index = closed ? 0 : NO_INDEX;
    }
    remaining = d;
    current = reached;
    return reached;
}

float polyline_length(std::span<const Point> points, bool closed) {
    float total = 0;
    for (std::size_t i = 1; i <= points.size(); ++i) {
        if (i == points.size() && !closed) break;
        const Point a = points[i - 1], b = points[i % points.size()];
        total += std::hypot(b.x - a.x, b.y - a.y);
    }
    return total;
}

void dash_polyline(std::span<const Point> points, bool closed, DashCursor cursor, DashSink& sink,
                   std::vector<Point>& scratch) {
    PathWalker walker(points, closed);
    // Each round either moves the walk on or uses up a pattern entry; coordinates too large for
    // the pattern's lengths to move them could otherwise keep it going for ever.
    std::uint64_t rounds = 0;
    const std::uint64_t max_rounds = MAX_DASH_ROUNDS + 4 * points.size();
    while (!walker.over() && rounds++ < max_rounds) {
        const float length = cursor.remaining;
        const bool drawn = cursor.advance();
        walker.remaining = length;
        if (!drawn) {
            while (walker.step()) {
            }
        } else if (length > 0) {
            scratch.clear();
            scratch.push_back(walker.current);
            while (auto p = walker.step()) scratch.push_back(*p);
            sink.piece(scratch);
        } else {
            const Point from = walker.current, to = walker.heading();
            Point normal{1, 0};
            if (!(from.x == to.x && from.y == to.y)) {
                const float dx = to.x - from.x, dy = to.y - from.y;
                const float k = 1.0f / std::sqrt(dx * dx + dy * dy);
                normal = {dy * k, -dx * k};
            }
            sink.dot(from, normal);
        }
    }
}

}  // namespace qx::tess
