#pragma once
// The missing-glyph box: a hollow rectangle in glyph space drawn for a glyph that can be neither
// outlined nor rendered. Outer contour counter-clockwise, inner contour wound the other way, so a
// non-zero fill leaves a frame.

#include "page_assets/glyph_engine_calls.hpp"
#include "page_assets/glyph_entry.hpp"
#include "page_assets/glyph_metrics.hpp"

#include "qx_mupdf/errors.hpp"

#include <expected>

namespace qx::core::page_assets {

// Sizes below this (5·2^-21 em) are raised to it, so the box never collapses.
inline constexpr float MISSING_GLYPH_MIN_SIZE = 2.3841858e-6f;

struct MissingGlyphBox {
    float x0 = 0.0f;
    float y0 = 0.0f;
    float x1 = 0.0f;
    float y1 = 0.0f;
    float inset = 0.0f;  // between the outer and the inner contour
};

// a = |advance| (at least the minimum; 1 em when no advance is known), h = max(|ascender| +
// |descender|, a/2) (at least the minimum); the box spans a/4 .. 3a/4 and 0.1·h .. 0.9·h above
// the descender, with an inset of a/10.
MissingGlyphBox missing_glyph_box(const GlyphMetrics& metrics);

// The box as a new engine path; a failed engine call releases the partial path.
std::expected<OwnedPath, mupdf::MuPdfError> build_missing_glyph_path(const GlyphEngineCalls& calls,
                                                                     fz_context* ctx,
                                                                     const MissingGlyphBox& box);

}  // namespace qx::core::page_assets
