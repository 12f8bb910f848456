#pragma once
// Real roots of polynomials of degree up to three (closest-point searches on curves).

namespace qx::msdf {

// Roots of a·x² + b·x + c = 0 into roots; returns their count, or -1 when every x is a root.
int solve_quadratic(double roots[2], double a, double b, double c);

// Roots of a·x³ + b·x² + c·x + d = 0; degenerates to lower degrees when leading terms vanish.
int solve_cubic(double roots[3], double a, double b, double c, double d);

}  // namespace qx::msdf
