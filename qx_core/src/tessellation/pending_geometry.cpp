/*
 * Decides when pending fills and lines are swept into meshes and where each mesh goes. Opaque
 * ungrouped geometry may gather over several items up to an edge limit, while the rest is flushed
 * after every item so that it keeps its own place in the transparent stream. Solid and line
 * geometry follow the same path, solids first, and draw their order keys from one shared counter.
 */
#include "tessellation/pending_geometry.hpp"

#include "qx_tess/line_flush.hpp"

namespace qx::core::tessellation {
namespace {

// A NaN alpha counts as opaque here, and push_geometry tests the result's colour in the same way,
// so both agree.
bool is_opaque(const capture::DrawState& state) { return !(state.color[3] < 1.0f); }

OpaqueGeometry opaque_part(tess::TessellatedGeometry& g) {
    return {std::move(g.vertices), std::move(g.indices), g.layer, g.order};
}

template <class Transparent>
void push_geometry(std::vector<OpaqueGeometry>& opaque, std::vector<RawTransparentItem>& transparent,
                   std::optional<tess::TessellatedGeometry> result, std::uint64_t key, std::uint64_t group_depth) {
    // An empty flush stores nothing, but its key has already been taken by the caller, which
    // leaves a harmless gap in the sequence.
    if (!result) return;
    if (!(result->color[3] < 1.0f) && group_depth == 0) {
        opaque.push_back(opaque_part(*result));
        return;
    }
    // The bounds and colour are copied beside the mesh, since OpaqueGeometry has no fields for
    // them.
    transparent.push_back({0, Transparent{result->bbox, result->color, opaque_part(*result)}, key});
}

std::optional<tess::TessellatedGeometry> flush_solid(TessellationContext& context, const capture::DrawState& state,
                                                     tess::Arena& scratch) {
    return tess::tessellate_solid_batch(context.pending, context.current_clip(), state.color, state.layer,
                                        state.depth_order, scratch);
}

std::optional<tess::TessellatedGeometry> flush_line(TessellationContext& context, const capture::DrawState& state,
                                                    tess::Arena& scratch) {
    return tess::tessellate_line_batch(context.pending, context.current_clip(), state.color, state.layer,
                                       state.depth_order, scratch);
}

}  // namespace

void push_solid_geometry(TessellationContext& context, std::optional<tess::TessellatedGeometry> result,
                         std::uint64_t key, std::uint64_t group_depth) {
    push_geometry<transparent::Solid>(context.solid, context.transparent, std::move(result), key, group_depth);
}

void push_line_geometry(TessellationContext& context, std::optional<tess::TessellatedGeometry> result,
                        std::uint64_t key, std::uint64_t group_depth) {
    push_geometry<transparent::Line>(context.line, context.transparent, std::move(result), key, group_depth);
}

void finish_item(TessellationContext& context, KeyPair& keys, const capture::DrawState& state, tess::Arena& scratch) {
    const bool free = is_opaque(state) && state.group_stack.empty();
    const std::uint64_t depth = free ? 0 : state.group_stack.size();
    // Free geometry stays pending below the limit. With a limit of 1000, 999 edges wait for more
    // and 1000 are flushed.
    if (!free || context.pending.solid.edges.size() >= context.settings.max_edges_per_solid_batch) {
        auto result = flush_solid(context, state, scratch);
        push_solid_geometry(context, std::move(result), keys.next(), depth);
    }
    if (!free || context.pending.line.edges.size() >= context.settings.max_edges_per_line_batch) {
        auto result = flush_line(context, state, scratch);
        push_line_geometry(context, std::move(result), keys.next(), depth);
    }
}

// The meshes are stamped with the colour, layer and depth order of the state passed in, so call
// this while the state still describes the pending items, before a change to any of them is
// applied.
void flush_pending_geometry(TessellationContext& context, KeyPair& keys, const capture::DrawState& state,
                            tess::Arena& scratch) {
    const std::uint64_t depth = state.group_stack.size();
    auto solid = flush_solid(context, state, scratch);
    push_solid_geometry(context, std::move(solid), keys.next(), depth);
    auto line = flush_line(context, state, scratch);
    push_line_geometry(context, std::move(line), keys.next(), depth);
}

}  // namespace qx::core::tessellation
