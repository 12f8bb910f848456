#pragma once
// Overlap tests between boxes and line pieces of the geometry merger.

#include "capture/layered_rtree.hpp"

namespace qx::core::capture {

// One line piece of a Line item, from (ax, ay) to (bx, by).
struct LineSegment {
    float ax;
    float ay;
    float bx;
    float by;

    capture::Box box() const { return capture::Box::from_corners(ax, ay, bx, by); }
    bool operator==(const LineSegment&) const = default;
};

// Whether the segment touches the closed rectangle (borders and corners count): a parametric clip
// of the segment against the rectangle in f32.
bool rect_overlaps_segment(const capture::Box& rect, const LineSegment& segment);

// Whether two closed segments share a point: they cross, one ends on the other, or they lie on one
// line and share a stretch. Nearly parallel or nearly touching pairs may be reported as touching;
// intersecting pairs are never reported apart.
bool segments_overlap(const LineSegment& first, const LineSegment& second);

}  // namespace qx::core::capture
