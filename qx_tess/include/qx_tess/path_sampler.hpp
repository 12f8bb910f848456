#pragma once
// The path sampler: a path's segments become closed polylines in the ClipState's `points` and
// `subpaths`, curves flattened by thirds until every piece lies within the tolerance of its chord.
// The PDF binding's path walker calls these in the order of the path's segments; the fill set
// maps every point by the matrix (device space), the stroke set keeps points in path space and
// makes the flatness test in device space.

#include "qx_tess/clip_state.hpp"

#include <cstdint>

namespace qx::tess {

// The library's matrix (a, b, c, d, e, f) on row vectors: x' = x·a + y·c + e, y' = x·b + y·d + f.
struct Matrix {
    float a = 1, b = 0, c = 0, d = 1, e = 0, f = 0;
    Point map(Point p) const;
    float determinant() const;
};

// The smallest flattening tolerance used: a tolerance that is not positive and finite is
// replaced by it, so that flattening always ends.
inline constexpr float MIN_TOLERANCE = 1e-3f;
// Subdivision depth bound of a curve (3^10 pieces at most), whatever its coordinates.
inline constexpr int MAX_FLATTEN_DEPTH = 10;

float sanitize_tolerance(float tolerance);

// Walk context of one path: the sampler lists live in the ClipState.
struct PathSampler {
    ClipState& state;
    Matrix matrix;
    bool device_space;   // fill set (points mapped) or stroke set (points kept in path space)
    Point current{0, 0}; // current point, path space
    float tolerance;

    PathSampler(ClipState& clip_state, Matrix m, bool device);

    void moveto(float x, float y);
    void lineto(float x, float y);
    void curveto(float x1, float y1, float x2, float y2, float x3, float y3);
    void quadto(float x1, float y1, float x2, float y2);
    void closepath();
    void rectto(float x1, float y1, float x2, float y2);

    // Appends one point to the current sub-path (no sub-path yet is a broken invariant).
    void sample_point(Point p);
};

// Adds every sampled sub-path as a contour under one new winding rule (even-odd or nonzero) of
// the fill tessellator, and of the line tessellator too for a clip; then empties the sampler.
// This is what follows a successful walk of a filled or clipping path.
void add_sampled_fill(ClipState& state, bool even_odd, bool is_clip);

// Empties the sampler's points and sub-paths (after a failed walk, or once they are used).
void clear_sampler(ClipState& state);

}  // namespace qx::tess
