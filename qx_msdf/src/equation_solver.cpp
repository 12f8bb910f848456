#include "equation_solver.hpp"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace qx::msdf {

int solve_quadratic(double roots[2], double a, double b, double c) {
    // A leading coefficient tiny against the others makes the formula unstable: solve it as linear.
    if (a == 0.0 || std::fabs(b) > 1e12 * std::fabs(a)) {
        if (b == 0.0) {
            return c == 0.0 ? -1 : 0;
        }
        roots[0] = -c / b;
        return 1;
    }
    double discriminant = b * b - 4.0 * a * c;
    if (discriminant > 0.0) {
        double root = std::sqrt(discriminant);
        // The stable pair: no cancellation between b and the root.
        double q = -0.5 * (b + std::copysign(root, b));
        roots[0] = q / a;
        roots[1] = q != 0.0 ? c / q : -roots[0];
        return 2;
    }
    if (discriminant == 0.0) {
        roots[0] = -0.5 * b / a;
        return 1;
    }
    return 0;
}

namespace {

// Roots of x³ + a·x² + b·x + c (Cardano, trigonometric form for three real roots).
int solve_monic_cubic(double roots[3], double a, double b, double c) {
    double a2 = a * a;
    double q = (a2 - 3.0 * b) / 9.0;
    double r = (a * (2.0 * a2 - 9.0 * b) + 27.0 * c) / 54.0;
    double r2 = r * r;
    double q3 = q * q * q;
    a /= 3.0;
    if (r2 < q3) {
        double t = std::acos(std::clamp(r / std::sqrt(q3), -1.0, 1.0));
        double m = -2.0 * std::sqrt(q);
        roots[0] = m * std::cos(t / 3.0) - a;
        roots[1] = m * std::cos((t + 2.0 * std::numbers::pi) / 3.0) - a;
        roots[2] = m * std::cos((t - 2.0 * std::numbers::pi) / 3.0) - a;
        return 3;
    }
    double u = -std::copysign(std::cbrt(std::fabs(r) + std::sqrt(r2 - q3)), r);
    double v = u == 0.0 ? 0.0 : q / u;
    roots[0] = (u + v) - a;
    if (u == v || std::fabs(u - v) < 1e-12 * std::fabs(u + v)) {
        roots[1] = -0.5 * (u + v) - a;
        return 2;
    }
    return 1;
}

}  // namespace

int solve_cubic(double roots[3], double a, double b, double c, double d) {
    if (a != 0.0) {
        double bn = b / a;
        // A cubic term negligible against the quadratic one is solved as a quadratic.
        if (std::fabs(bn) < 1e6) {
            return solve_monic_cubic(roots, bn, c / a, d / a);
        }
    }
    return solve_quadratic(roots, b, c, d);
}

}  // namespace qx::msdf
