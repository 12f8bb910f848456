#pragma once
// The distances of one point to a shape: three channel distances (pseudo-distances of the
// nearest edge of each channel) and the true signed distance, both positive inside the fill.
//
// Contours are measured one by one and the nearest contour whose crossing changes the non-zero
// fill decides, so overlapping contours and either orientation give the right sign.

#include "shape.hpp"

#include <array>
#include <vector>

namespace qx::msdf {

struct DistanceSample {
    std::array<double, 3> channels;
    double distance;  // true signed distance
};

class ShapeDistance {
public:
    explicit ShapeDistance(const Shape& shape);
    DistanceSample at(Vector2 point) const;

private:
    struct ContourRange {
        std::size_t first;
        std::size_t count;
        int winding;
    };
    struct ContourDistance {
        DistanceSample sample;
        bool inside;
    };
    ContourDistance contour_distance(const ContourRange& contour, Vector2 point) const;

    std::vector<EdgeSegment> edges_;
    std::vector<Bounds> edge_bounds_;
    std::vector<ContourRange> contours_;
};

double median(double a, double b, double c);

}  // namespace qx::msdf
