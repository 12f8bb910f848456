#pragma once
// The path sampler's walk over library paths: a stored (flat-packed) or live library path is played
// into the tessellator's PathSampler through the binding's guarded walk, then filled or stroked.
// The sampler's callbacks run inside library frames: nothing they raise crosses the library; a
// broken invariant met there is carried out of the walk and raised again once it has returned.

#include "qx_mupdf/errors.hpp"
#include "qx_tess/clip_state.hpp"
#include "qx_tess/path_sampler.hpp"
#include "qx_tess/stroke_path.hpp"

#include <mupdf/fitz.h>

#include <array>
#include <expected>

namespace qx::core::capture {

// The library's path walk as a call (the guarded walk; stand-ins in tests).
using PathWalkCall = void (*)(fz_context*, const fz_path*, const fz_path_walker*, void*, ErrorRecord**);

// Plays the path into a sampler over `state` (device space: points mapped by `matrix`; path space:
// points kept, flatness measured after `matrix`). On failure the sampler may hold part of the path.
std::expected<void, mupdf::MuPdfError> walk_path(tess::ClipState& state, const fz_path* path, tess::Matrix matrix,
                                                 bool device_space, PathWalkCall walk = guarded_path_walk);

// The stroke-state fields stroking reads; the dash list stays the stroke state's.
tess::StrokeOptions stroke_options(const fz_stroke_state& stroke);

// Samples the path in device space and adds it as one contour set under a new rule (and to the
// line part too for a clip). A failed walk is logged as "Failed to walk path fill: " and the
// error, and adds nothing.
void fill_path(tess::ClipState& state, const fz_path* path, bool even_odd, tess::Matrix matrix, bool is_clip,
               PathWalkCall walk = guarded_path_walk);

// Strokes the path: walked in path space with the combined matrix pre x ctm, outlined and, unless
// a clip, its centre lines added. `pre` (a 2x2 matrix and a translation) takes a glyph outline
// into the text's user space; the identity for paths. A failed walk is logged as
// "Failed to walk path stroke: " and the error, and adds nothing.
void stroke_path(tess::ClipState& state, const fz_path* path, const fz_stroke_state& stroke, tess::Matrix ctm,
                 std::array<float, 4> pre, std::array<float, 2> pre_offset, bool is_clip,
                 PathWalkCall walk = guarded_path_walk);

}  // namespace qx::core::capture
