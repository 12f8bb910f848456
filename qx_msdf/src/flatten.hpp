#pragma once
// Flattening of edges into polylines within a distance tolerance.

#include "qx_msdf/shape.hpp"

#include <vector>

namespace qx::msdf {

// Appends the points of a polyline that follows edge within tolerance, without the start point
// and ending exactly at the edge's end.
void flatten_edge(const EdgeSegment& edge, double tolerance, std::vector<Vector2>& points);

// The closed polyline of a contour: its first point is the first edge's start and is not
// repeated at the end; consecutive equal points are merged.
std::vector<Vector2> flatten_contour(const Contour& contour, double tolerance);

}  // namespace qx::msdf
