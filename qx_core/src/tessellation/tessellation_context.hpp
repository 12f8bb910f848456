#pragma once
// The working state of one tessellation job: the page rectangle as the base clip, the clip stack,
// the pending geometry (a copy of the clip in force followed by the items not yet flushed), the
// job's five output lists and its page text, what the replay reads of the load and the job's
// memo of glyph advances.

#include "capture/job_settings.hpp"
#include "page_assets/glyph_cache.hpp"
#include "page_assets/image_cache.hpp"
#include "page_assets/text_builder.hpp"
#include "qx_tess/arena.hpp"
#include "qx_tess/clip_state.hpp"
#include "settings/value_types.hpp"
#include "tessellation/advance_memo.hpp"
#include "tessellation/page_output.hpp"

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace qx::core::tessellation {

using PageRect = std::array<float, 4>;  // x0, y0, x1, y1

// The values of JobSettings::transparency_mode.
using settings::TransparencyMode;

struct TessellationContext {
    // The base clip holds the page rectangle in both parts under nonzero clip rules; the pending
    // state starts as a copy of it. Lists live in `job_arena`.
    TessellationContext(tess::Arena& job_arena, PageRect page_rect, const capture::JobSettings& settings,
                        page_assets::ImageCache& images, page_assets::GlyphCache& glyphs);

    // The innermost clip, or the base when the stack is empty.
    const tess::ClipState& current_clip() const { return clip_stack.empty() ? base : clip_stack.back(); }
    // Pushes a copy of the current clip (the new clip's geometry is then added to it).
    tess::ClipState& push_clip_copy();

    tess::Arena& job_arena;
    tess::ClipState base;
    std::vector<tess::ClipState> clip_stack;  // innermost last
    tess::ClipState pending;

    std::vector<OpaqueGeometry> solid;
    std::vector<OpaqueGeometry> line;
    std::vector<ImageItem> images;
    std::vector<std::string> failures;  // why images of the batch could not be shown
    std::vector<GlyphItem> glyphs;
    std::vector<RawTransparentItem> transparent;
    page_assets::TextBuilder text;

    const capture::JobSettings& settings;
    page_assets::ImageCache& image_cache;
    page_assets::GlyphCache& glyph_cache;
    AdvanceMemo advances;  // the job's own, read through glyph_cache's engine calls
};

}  // namespace qx::core::tessellation
