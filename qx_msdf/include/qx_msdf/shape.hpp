#pragma once
// A glyph shape: closed contours of edges, filled by the non-zero winding rule.

#include "qx_msdf/edge_segment.hpp"

#include <vector>

namespace qx::msdf {

struct Contour {
    std::vector<EdgeSegment> edges;

    // +1 counter-clockwise, -1 clockwise, 0 without area (y up).
    int winding() const;
    void reverse();
    void bound(Bounds& bounds) const;
};

struct Shape {
    std::vector<Contour> contours;
    // Whether rows of the field run against y; the glyph path keeps it false.
    bool inverse_y_axis = false;

    // Makes the shape ready for edge colouring: a contour of one edge is split into thirds so
    // that it can carry three colours.
    void normalize();
    // The bounds of every edge, curve extrema included; without area when the shape is empty.
    Bounds bounds() const;
    std::size_t edge_count() const;
};

}  // namespace qx::msdf
