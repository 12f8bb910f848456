#pragma once
// Stroking a path: every sampled sub-path gets its outline (solid edges under a rule of its own)
// and, unless the stroke is a clip, its centre line (line edges without a rule).
//
// The document plugin's path walk (qx_core, path_sampler) plays the library path into the
// ClipState's sampler in path space with the combined matrix pre x ctm, fills StrokeOptions from
// the library's stroke state, then calls stroke_sampled_path; a failed walk is logged there as
// "Failed to walk path stroke: " and the error, and the sampler cleared.

#include "qx_tess/clip_state.hpp"
#include "qx_tess/path_sampler.hpp"
#include "qx_tess/stroke_outline.hpp"

#include <array>
#include <cstdint>

namespace qx::tess {

// The fields of the library's stroke state that stroking reads.
struct StrokeOptions {
    int start_cap = 0;   // 0 butt, 1 round, 2 square, 3 triangle
    int line_join = 0;   // 0 miter, 1 round, 2 bevel, 3 XPS miter
    float line_width = 1;
    float miter_limit = 10;
    float dash_phase = 0;
    int dash_count = 0;  // 0: not dashed
    const float* dashes = nullptr;  // dash_count entries
};

// `pre` is the extra transform applied to the path before stroking (a glyph's matrix and origin
// for stroked text, the identity otherwise); the outline's points are mapped by ctm, the centre
// lines by pre x ctm.
void stroke_sampled_path(ClipState& state, const StrokeOptions& stroke, Matrix ctm, Matrix pre, bool is_clip);

// pre x ctm on row vectors: first pre, then ctm.
Matrix concat(const Matrix& pre, const Matrix& ctm);

}  // namespace qx::tess
