#pragma once
// Exact winding numbers of points around contours with curved edges. Each edge is cut into
// pieces monotone in y, so a ray from the point towards +x crosses a piece at most once; pieces
// count by the half-open rule on their end heights, which counts every crossing once even
// through vertices.

#include "qx_msdf/shape.hpp"

#include <vector>

namespace qx::msdf {

class ContourWinding {
public:
    // Contours are numbered in the order they are added.
    void add_contour(const Contour& contour);
    // How many times contour winds around p, counter-clockwise positive.
    int winding(std::size_t contour, Vector2 p) const;

private:
    struct Piece {
        EdgeSegment edge;
        double t0, t1;  // parameters on the edge
        double y0, y1;  // heights at t0 and t1
        double x_min, x_max;
    };
    // The parameter where a piece crosses height y (which lies between its end heights).
    static double crossing(const Piece& piece, double y);

    std::vector<Piece> pieces_;
    std::vector<std::size_t> first_piece_{0};
};

}  // namespace qx::msdf
