/*
 * Sets up a job's clip state and grows its clip stack. The page rectangle becomes the base clip
 * for both solids and lines, and each further clip starts as a copy of the one in force, so it
 * narrows that clip. The arena, settings and caches are held by reference and must outlive the
 * context.
 */
#include "tessellation/tessellation_context.hpp"

namespace qx::core::tessellation {

TessellationContext::TessellationContext(tess::Arena& arena, PageRect page_rect, const capture::JobSettings& job_settings,
                                         page_assets::ImageCache& images, page_assets::GlyphCache& glyphs)
    : job_arena(arena), base(arena), settings(job_settings), image_cache(images), glyph_cache(glyphs), advances(*glyphs.calls) {
    base.solid.rules.reserve(4);
    base.solid.edges.reserve(4);
    base.line.rules.reserve(4);
    base.line.edges.reserve(4);
    const auto [x0, y0, x1, y1] = page_rect;
    const std::array<tess::Point, 4> corners{{{x0, y0}, {x1, y0}, {x1, y1}, {x0, y1}}};
    base.solid.rules.push(tess::WindingRule{tess::nonzero_rule, 0, 1, 0});
    tess::SolidTessellator::add_contour(base.solid, corners, 0);
    base.line.rules.push(tess::WindingRule{tess::nonzero_rule, 0, 1, 0});
    tess::LineTessellator::add_contour(base.line, corners, 0);
    base.tolerance = settings.max_error;
    // Comes last so that pending copies the finished page rectangle and not an empty base.
    tess::copy_clip_state(pending, base, arena);
}

tess::ClipState& TessellationContext::push_clip_copy() {
    tess::ClipState copy;
    // Copied into a local first, because current_clip may refer into clip_stack, which push_back
    // can reallocate. For the same reason the returned reference holds until the next push.
    tess::copy_clip_state(copy, current_clip(), job_arena);
    clip_stack.push_back(copy);
    return clip_stack.back();
}

}  // namespace qx::core::tessellation
