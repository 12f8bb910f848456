#pragma once
// Dashing: a cursor over the dash pattern and a walker over a sub-path's polyline; the drawn
// lengths become pieces (open polylines) and zero lengths dots.

#include "qx_tess/tess_edge.hpp"

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace qx::tess {

inline constexpr float DASH_TOLERANCE = 4.7683716e-7f;  // 2^-21
inline constexpr std::size_t MAX_DASH_ENTRIES = 32;
// Most pattern entries walked over one sub-path; a pattern finer than that draws undashed. It keeps
// the outline of one dashed sub-path, and the time to sweep it, to that of some 100,000 edges.
inline constexpr std::uint64_t MAX_DASH_ROUNDS = 1u << 16;

// Entry value when finite and positive, else 0.
float sanitized_dash(float entry);

struct DashCursor {
    std::span<const float> pattern;
    std::uint64_t index = 0;
    bool on = true;
    float remaining = 0;

    float entry(std::uint64_t i) const { return sanitized_dash(pattern[i % pattern.size()]); }
    // Returns whether the current entry was drawn and moves to the next.
    bool advance();
};

// The cursor after the phase, or nothing when the pattern does not dash (no entries, or no
// positive one within the tolerance).
std::optional<DashCursor> start_dash_cursor(std::span<const float> pattern, float phase);

struct PathWalker {
    std::span<const Point> points;
    bool closed = false;
    std::uint64_t next_index = 1;  // NO_INDEX once the walk is over
    Point current{0, 0};
    float remaining = 0;

    PathWalker(std::span<const Point> pts, bool is_closed);
    bool over() const { return next_index == NO_INDEX; }
    // The next point of the walk within `remaining`, or nothing.
    std::optional<Point> step();
    // The point the walk heads for (the current one when the walk is over).
    Point heading() const { return over() ? current : points[next_index]; }
};

// Receives the drawn parts of one dashed sub-path.
struct DashSink {
    virtual ~DashSink() = default;
    virtual void piece(std::span<const Point> points) = 0;  // start, vertices passed, end
    virtual void dot(Point at, Point normal) = 0;           // a drawn entry of length 0
};

// Walks the dash pattern over the sub-path. `scratch` holds each piece's points in turn.
void dash_polyline(std::span<const Point> points, bool closed, DashCursor cursor, DashSink& sink,
                   std::vector<Point>& scratch);

// Length of the polyline (with its closing segment when closed).
float polyline_length(std::span<const Point> points, bool closed);

}  // namespace qx::tess
