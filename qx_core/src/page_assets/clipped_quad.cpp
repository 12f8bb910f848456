/*
 * Cuts a textured quad to the clip by letting the solid tessellator sweep the quad's contour
 * together with copies of the clip's polygons, then rebuilds each swept vertex with texture
 * coordinates. The sweep supplies only positions, indices and bounds; colour and order come from
 * the quad.
 */
#include "page_assets/clipped_quad.hpp"

#include "qx_tess/solid_flush.hpp"

#include <cmath>

namespace qx::core::page_assets {

std::optional<ClippedQuad> clip_textured_quad(const tess::ClipState& clip, const TexturedQuad& quad,
                                              tess::Arena& arena) {
    for (const tess::Point& p : quad.corners) {
        if (!std::isfinite(p.x) || !std::isfinite(p.y)) return std::nullopt;
    }
    // Only the fill part takes part, and every copy of it comes from `arena`: the clip's own
    // lists are read through a view that names no arena.
    tess::ClipState view;
    view.solid = clip.solid;
    view.solid.rules.arena = nullptr;
    view.solid.edges.arena = nullptr;
    tess::ClipState pending;
    pending.solid.rules = tess::copy_arena_list(clip.solid.rules, arena);
    pending.solid.edges = tess::copy_arena_list(clip.solid.edges, arena);
    // Read before the push, so it is the index of the quad's own rule, which follows the clip's
    // copied ones.
    const std::uint64_t rule = pending.solid.rules.size();
    pending.solid.rules.push(tess::WindingRule{});
    tess::SolidTessellator::add_contour(pending.solid, quad.corners, rule);
    std::optional<tess::TessellatedGeometry> solid =
        tess::tessellate_solid_batch(pending, view, {1, 1, 1, 1}, 0, quad.order, arena);
    if (!solid || solid->vertices.empty() || solid->indices.empty()) return std::nullopt;
    ClippedQuad out{{}, std::move(solid->indices), solid->bbox};
    // Vertices are converted one for one in their swept order, so the moved indices stay valid.
    out.vertices.reserve(solid->vertices.size());
    for (const tess::ColorVertex& v : solid->vertices) {
        // With t.x = 30, an origin of 10 and a size of 40, u is 0.5.
        const tess::Point t = quad.inverse.map({v.x, v.y});
        out.vertices.push_back({v.x, v.y, quad.order & gpu_assets::DRAW_ORDER_MASK, quad.color,
                                (t.x - quad.texture_origin[0]) / quad.texture_size[0],
                                (t.y - quad.texture_origin[1]) / quad.texture_size[1], gpu_assets::NO_MASK_INDEX});
    }
    return out;
}

}  // namespace qx::core::page_assets
