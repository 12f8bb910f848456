#pragma once
// Edges of a glyph shape: line segments and quadratic and cubic Bézier curves, each with the
// colour that assigns it to field channels, and their signed and pseudo distances.
//
// Sign convention: a distance is positive on the left of an edge's direction, so the inside of
// a counter-clockwise contour (in y-up coordinates) is positive.

#include "qx_msdf/vector2.hpp"

#include <cstdint>
#include <limits>

namespace qx::msdf {

// Channel bits: red 1, green 2, blue 4. An edge counts in every channel of its colour.
enum class EdgeColor : std::uint8_t {
    BLACK = 0,
    RED = 1,
    GREEN = 2,
    YELLOW = 3,
    BLUE = 4,
    MAGENTA = 5,
    CYAN = 6,
    WHITE = 7,
};

constexpr bool has_channel(EdgeColor color, int channel) {
    return (static_cast<unsigned>(color) >> channel & 1u) != 0;
}

// A distance with its tie-breaker: |cos| of the angle between the edge and the way to the
// nearest point (0 when the nearest point is inside the edge). Of two equally distant edges
// the one met more squarely is nearer.
struct SignedDistance {
    double distance = -std::numeric_limits<double>::max();
    double dot = 1.0;
};

constexpr bool nearer(const SignedDistance& a, const SignedDistance& b) {
    double da = a.distance < 0 ? -a.distance : a.distance;
    double db = b.distance < 0 ? -b.distance : b.distance;
    return da < db || (da == db && a.dot < b.dot);
}

enum class EdgeKind : std::uint8_t { LINEAR, QUADRATIC, CUBIC };

struct Bounds {
    double left = 1e240;
    double bottom = 1e240;
    double right = -1e240;
    double top = -1e240;

    void include(Vector2 p);
    bool has_area() const { return left < right && bottom < top; }
};

class EdgeSegment {
public:
    EdgeKind kind = EdgeKind::LINEAR;
    EdgeColor color = EdgeColor::WHITE;
    Vector2 p[4];  // control points: 2, 3 or 4 of them by kind

    static EdgeSegment linear(Vector2 p0, Vector2 p1, EdgeColor color = EdgeColor::WHITE);
    static EdgeSegment quadratic(Vector2 p0, Vector2 p1, Vector2 p2,
                                 EdgeColor color = EdgeColor::WHITE);
    static EdgeSegment cubic(Vector2 p0, Vector2 p1, Vector2 p2, Vector2 p3,
                             EdgeColor color = EdgeColor::WHITE);

    Vector2 start() const { return p[0]; }
    Vector2 end() const { return p[static_cast<int>(kind) + 1]; }
    Vector2 point(double t) const;
    // The tangent at t; at an end where the derivative vanishes, the direction the curve leaves in.
    Vector2 direction(double t) const;

    // Nearest distance from origin; param tells where the nearest point lies: inside [0, 1] on
    // the edge, below 0 before its start, above 1 beyond its end.
    SignedDistance signed_distance(Vector2 origin, double& param) const;
    // Beyond an end, the distance to the end's tangent line when that is not farther.
    void to_pseudo_distance(SignedDistance& distance, Vector2 origin, double param) const;

    // Widens bounds by the edge, curve extrema included.
    void bound(Bounds& bounds) const;
    void reverse();
    // The part of the edge between parameters t0 and t1, same kind and colour.
    EdgeSegment sub_segment(double t0, double t1) const;

private:
    Vector2 derivative(double t) const;
};

}  // namespace qx::msdf
