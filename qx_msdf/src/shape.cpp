/*
 * Derives a shape's orientation, extent and edge count by walking its contours, and rewrites
 * contours in place when they are reversed or normalized. The shape functions loop over contours,
 * and the contour functions pass the work on to each edge.
 */
#include "qx_msdf/shape.hpp"

#include <algorithm>

namespace qx::msdf {

namespace {

// Points per edge for the area estimate that decides orientation.
constexpr int AREA_SAMPLES = 8;

}  // namespace

int Contour::winding() const {
    if (edges.empty()) {
        return 0;
    }
    // Shoelace formula over points sampled along every edge.
    double twice_area = 0.0;
    // Starting at the last edge's end closes the loop, so the first edge adds its term like the
    // others.
    Vector2 previous = edges.back().end();
    for (const EdgeSegment& edge : edges) {
        int samples = edge.kind == EdgeKind::LINEAR ? 1 : AREA_SAMPLES;
        for (int i = 1; i <= samples; ++i) {
            Vector2 current = i == samples ? edge.end() : edge.point(double(i) / samples);
            twice_area += cross(previous, current);
            previous = current;
        }
    }
    // A counter-clockwise unit square sums to 0 + 1 + 1 + 0 = 2 and gives 1; a contour without
    // area gives 0.
    return twice_area > 0.0 ? 1 : twice_area < 0.0 ? -1 : 0;
}

// Both steps are needed: with only the order reversed, an edge's end would no longer meet the next
// one's start.
void Contour::reverse() {
    std::reverse(edges.begin(), edges.end());
    for (EdgeSegment& edge : edges) {
        edge.reverse();
    }
}

void Contour::bound(Bounds& bounds) const {
    for (const EdgeSegment& edge : edges) {
        edge.bound(bounds);
    }
}

void Shape::normalize() {
    for (Contour& contour : contours) {
        if (contour.edges.size() == 1) {
            EdgeSegment whole = contour.edges.front();
            contour.edges = {whole.sub_segment(0.0, 1.0 / 3.0), whole.sub_segment(1.0 / 3.0, 2.0 / 3.0),
                             whole.sub_segment(2.0 / 3.0, 1.0)};
        }
    }
}

Bounds Shape::bounds() const {
    Bounds bounds;
    for (const Contour& contour : contours) {
        contour.bound(bounds);
    }
    return bounds;
}

std::size_t Shape::edge_count() const {
    std::size_t count = 0;
    for (const Contour& contour : contours) {
        count += contour.edges.size();
    }
    return count;
}

}  // namespace qx::msdf
