#pragma once
// Clip geometry: a ClipEntry becomes polygons under clip rules of its own, added to a ClipState
// that already holds every enclosing clip, so that the sweeps keep only what lies inside all of
// them. Each entry adds exactly one rule to each part it clips (the fill part, and the line part
// that cuts stroke centre lines), also when its geometry cannot be made: then nothing under the
// clip shows.

#include "capture/capture_command.hpp"
#include "page_assets/glyph_cache.hpp"
#include "qx_tess/clip_state.hpp"
#include "tessellation/advance_memo.hpp"

namespace qx::core::tessellation {

// Text clips read their glyphs' advances through `advances`.
void build_clip_geometry(tess::ClipState& state, const capture::ClipEntry& entry, page_assets::GlyphCache& glyphs,
                         AdvanceMemo& advances);

}  // namespace qx::core::tessellation
