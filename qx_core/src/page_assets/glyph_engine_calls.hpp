#pragma once
// The engine calls the glyph cache, the text replay and the clip geometry make, as one table: the
// guarded calls in the program, stand-ins in tests that make a chosen call fail.

#include "qx_mupdf/guarded_calls.h"

namespace qx::core::page_assets {

struct GlyphEngineCalls {
    fz_path* (*glyph_outline)(fz_context*, fz_font*, uint32_t, const fz_matrix*, ErrorRecord**);
    fz_pixmap* (*glyph_render)(fz_context*, fz_font*, uint32_t, const fz_matrix*, fz_colorspace*,
                               ErrorRecord**);
    fz_image* (*pixmap_derive)(fz_context*, fz_pixmap*, ErrorRecord**);
    fz_path* (*path_new)(fz_context*, ErrorRecord**);
    void (*path_moveto)(fz_context*, fz_path*, float, float, ErrorRecord**);
    void (*path_lineto)(fz_context*, fz_path*, float, float, ErrorRecord**);
    void (*path_close)(fz_context*, fz_path*, ErrorRecord**);
    void (*path_walk)(fz_context*, const fz_path*, const fz_path_walker*, void*, ErrorRecord**);
    float (*glyph_advance)(fz_context*, fz_font*, uint32_t, uint8_t, ErrorRecord**);
};

inline constexpr GlyphEngineCalls GUARDED_GLYPH_CALLS = {
    guarded_glyph_outline, guarded_glyph_render, guarded_pixmap_derive, guarded_path_new,
    guarded_path_moveto,   guarded_path_lineto,  guarded_path_close,    guarded_path_walk,
    guarded_glyph_advance,
};

}  // namespace qx::core::page_assets
