#pragma once
// The distances of one point to a shape: three channel distances (pseudo-distances of the
// nearest edge of each channel) and the true signed distance, both positive inside the fill.
//
// Contours are measured one by one and the nearest contour whose crossing changes the non-zero
// fill decides; the fill comes from exact winding numbers, so overlapping contours, either
// orientation and cusps (where the nearest edge cannot tell the side) give the right sign.

#include "contour_winding.hpp"
#include "qx_msdf/shape.hpp"

#include <array>
#include <cstdint>
#include <utility>
#include <vector>

namespace qx::msdf {

struct DistanceSample {
    std::array<double, 3> channels;
    double distance;  // true signed distance
};

// Queries remember the edges found nearest, which makes neighbouring queries fast: one
// ShapeDistance serves one thread.
class ShapeDistance {
public:
    explicit ShapeDistance(const Shape& shape);
    DistanceSample at(Vector2 point);

private:
    struct ContourRange {
        std::size_t first;
        std::size_t count;
        int winding;
    };
    struct ContourDistance {
        DistanceSample sample;
        int winding;  // of the contour around the point
    };
    ContourDistance contour_distance(std::size_t contour, Vector2 point);

    std::vector<EdgeSegment> edges_;
    std::vector<Bounds> edge_bounds_;
    std::vector<ContourRange> contours_;
    // Per contour, the nearest edge of each channel at the last query: tried first.
    std::vector<std::array<std::size_t, 3>> hints_;
    std::vector<Bounds> contour_bounds_;
    ContourWinding windings_;
    // Scratch of one query.
    std::vector<ContourDistance> found_;
    std::vector<std::uint8_t> measured_;
    std::vector<std::pair<double, std::size_t>> far_contours_;
};

double median(double a, double b, double c);

}  // namespace qx::msdf
