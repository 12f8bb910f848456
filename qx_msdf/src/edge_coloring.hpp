#pragma once
// Edge colouring: assigns each edge the channels it feeds so that the median of three channels
// keeps corners sharp.

#include "qx_msdf/shape.hpp"

#include <cstdint>

namespace qx::msdf {

// Corners are vertices where the direction turns by more than angle_threshold radians (or by
// 90 degrees or more). Edges between two corners share one two-channel colour and consecutive
// runs differ in exactly one channel; smooth contours are white; a contour with one corner is
// coloured in three parts. seed picks among equivalent colourings (0 gives the first).
void edge_coloring_simple(Shape& shape, double angle_threshold, std::uint64_t seed);

// Whether the turn from direction a into direction b (both unit vectors) is a corner.
bool is_corner(Vector2 a, Vector2 b, double cross_threshold);

}  // namespace qx::msdf
