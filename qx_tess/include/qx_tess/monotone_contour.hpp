#pragma once
// MonotoneContour: the y-monotone polygons the solid sweep builds, one vertex list each in the
// order the sweep reaches them (increasing y), left and right chains told apart by a side flag,
// and the operations through which the sweep starts, extends, merges, splits and ends them.
//
// Pending merges link contours into chains (next/prev); the first contour of a chain carries the
// merged region's left side, the last its right side. Every push appends a vertex only when it
// differs from the contour's last vertex ("push unless equal").

#include "qx_tess/arena_list.hpp"
#include "qx_tess/tess_edge.hpp"

#include <cstdint>
#include <utility>

namespace qx::tess {

enum class ContourSide : std::uint8_t { Left = 0, Right = 1 };

struct ContourVertex {
    float x;
    float y;
    ContourSide side;
};

struct MonotoneContour {
    ArenaList<ContourVertex> vertices;
    std::uint64_t next = NO_INDEX;
    std::uint64_t prev = NO_INDEX;
};

using ContourList = ArenaList<MonotoneContour>;

// Appends (x, y, side) unless the contour's last vertex is that very vertex. A vertex equal to
// the last one is kept when it is on the other chain and the contour goes on: both chains then
// pass through one point (the region pinches there), and dropping the second would let the other
// chain skip the point. Inline: the sweep extends a contour at nearly every scanline.
inline void push_unless_equal(MonotoneContour& contour, float x, float y, ContourSide side) {
    auto& v = contour.vertices;
    if (!v.empty()) {
        const ContourVertex& last = v.data[v.length - 1];
        if (last.x == x && last.y == y && last.side == side) return;
    }
    v.push(ContourVertex{x, y, side});
}

// A new contour (x1, y, Left) and, when x1 != x2, (x2, y, Right). Returns its index.
std::uint64_t start_contour(ContourList& contours, float x1, float x2, float y);
// Ends a region at the point or horizontal segment x1..x2 at y, closing the chain behind it.
void close_contour(ContourList& contours, std::uint64_t index, float x1, float x2, float y);
// A right-chain vertex; resolves the chain behind the contour.
void push_contour_vertex(ContourList& contours, std::uint64_t index, float x, float y);
// A left-chain vertex; returns the contour that continues the region.
std::uint64_t push_left_chain_vertex(ContourList& contours, std::uint64_t index, float x, float y);
// The mirror of push_left_chain_vertex along prev links.
std::uint64_t push_right_chain_vertex(ContourList& contours, std::uint64_t index, float x, float y);
// Merges region a (left) and region b (right) whose gap closes at x1..x2 at y. Returns the
// contour that carries the merged region's right side.
std::uint64_t push_contour_edge(ContourList& contours, std::uint64_t a, std::uint64_t b, float x1, float x2,
                                float y);
// Splits a region opened at y by a hole whose top runs from x1 to x2. Returns (left, right).
std::pair<std::uint64_t, std::uint64_t> find_left_contour_index(ContourList& contours, std::uint64_t index,
                                                                float x1, float x2, float y);

}  // namespace qx::tess
