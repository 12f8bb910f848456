#pragma once
// Overlap removal: makes a shape's outline the boundary of its non-zero fill.

#include "qx_msdf/shape.hpp"

namespace qx::msdf {

// Removes overlaps and self-intersections and orients every contour so that the fill lies on
// its left (outer contours counter-clockwise, holes clockwise). Contours that touch no other
// contour keep their curves; contours that cross or touch others (or themselves) are replaced
// by the polygonal boundary of the fill, their curves flattened to a small fraction of the
// shape's size. Contours that bound nothing (a copy inside another, a contour without area)
// are removed. Returns false, with the shape unchanged (but for empty contours, which are
// removed), when no outline could be made or the shape is too large to resolve.
bool resolve_shape_geometry(Shape& shape);

}  // namespace qx::msdf
