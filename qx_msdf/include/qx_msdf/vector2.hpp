#pragma once
// Plane vectors in double precision, the one geometry type of the field generator.

#include <cmath>

namespace qx::msdf {

struct Vector2 {
    double x = 0.0;
    double y = 0.0;

    constexpr Vector2 operator+(Vector2 o) const { return {x + o.x, y + o.y}; }
    constexpr Vector2 operator-(Vector2 o) const { return {x - o.x, y - o.y}; }
    constexpr Vector2 operator-() const { return {-x, -y}; }
    constexpr Vector2 operator*(double k) const { return {x * k, y * k}; }
    constexpr Vector2 operator/(double k) const { return {x / k, y / k}; }
    constexpr bool operator==(const Vector2&) const = default;

    double length() const { return std::sqrt(x * x + y * y); }
    // The unit vector of this direction; the zero vector stays zero.
    Vector2 normalized() const {
        double len = length();
        return len == 0.0 ? Vector2{} : Vector2{x / len, y / len};
    }
};

constexpr Vector2 operator*(double k, Vector2 v) { return v * k; }
constexpr double dot(Vector2 a, Vector2 b) { return a.x * b.x + a.y * b.y; }
// z of the 3-D cross product: positive when b turns left (counter-clockwise) from a.
constexpr double cross(Vector2 a, Vector2 b) { return a.x * b.y - a.y * b.x; }
constexpr Vector2 mix(Vector2 a, Vector2 b, double t) { return a + (b - a) * t; }

}  // namespace qx::msdf
