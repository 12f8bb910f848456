/*
 * Records the drawing of one view: opaque rends or a bare clear into the main texture, then the
 * transparency stage, then one of five endings that carries the image to the output view. The
 * endings pass the image between the view's two main textures, because a pass cannot sample the
 * texture it is writing. Passes and rends whose pipeline is not ready are skipped, so a frame can
 * be recorded while compilation is still going on. The background colour is not drawn by the
 * clear; it travels to the final passes packed into their first vertex index.
 */
#include "passes/render_node.hpp"

#include "gpu_assets/mesh_plugin.hpp"
#include "passes/dezari.hpp"
#include "passes/final_passes.hpp"
#include "passes/transparency/transparency_stage.hpp"
#include "qx_render/render_plugin.hpp"
#include "qx_render/view_target.hpp"
#include "ui/camera_effects.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <utility>

namespace qx::core::passes {

namespace {

using Clock = std::chrono::steady_clock;

// Clamping first keeps the result within one byte, so the shifts in packed_background cannot spill
// into a neighbouring channel. For example 0.5 gives 127.5, rounded to 128, and 1.2 gives 255.
std::uint32_t channel_byte(double c) { return std::uint32_t(std::lround(std::clamp(c, 0.0, 1.0) * 255.0)); }

void note(engine::World& w, std::string_view label) {
    if (auto* log = w.get_resource_mut<VitrelPassLabels>()) log->labels.emplace_back(label);
}

// Without a camera viewport the pass keeps its default, the whole attachment.
void apply_viewport(gpu::RenderPass& pass, const render::ExtractedCamera& camera) {
    if (!camera.viewport) return;
    const auto& v = *camera.viewport;
    pass.set_viewport(float(v.x), float(v.y), float(v.width), float(v.height), v.min_depth, v.max_depth);
}

// The final pass (output or dark mode): one full-screen triangle from `source` into `target`.
void run_final_pass(render::RenderContext& context, engine::World& w, const char* label,
                    const gpu::TextureView& target, const gpu::BindGroup& source, std::uint32_t background,
                    gpu::CachedRenderPipelineId id) {
    const auto pipeline = w.resource<render::RenderPipelineCache>().cache->get_render_pipeline(id);
    // Returning before note and before the pass begins keeps the label log to passes really
    // recorded, and leaves the target as it was.
    if (!pipeline) return;
    note(w, label);
    auto pass = context.command_encoder().begin_render_pass(
        {.label = label, .color_attachments = {{.view = target, .load = gpu::LoadOp::Load}}});
    pass.set_pipeline(pipeline);
    pass.set_bind_group(0, source);
    // The low byte of background is zero, so the three vertex indices differ only there (0, 1, 2)
    // and share the colour in the upper 24 bits. Adding 3 cannot overflow, since the largest value
    // is 0xFFFFFF00.
    pass.draw({background, background + 3}, {0, 1});
    pass.end();
}

}  // namespace

// Red 1, green 0.5 and blue 0 give 0x0080FF00. Alpha is ignored.
std::uint32_t packed_background(const gpu::Color& color) {
    return channel_byte(color.b) << 24 | channel_byte(color.g) << 16 | channel_byte(color.r) << 8;
}

std::uint32_t effect_clock(Clock::time_point start, Clock::time_point now) {
    if (start > now) return 0;
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(now - start).count();
    // The narrowing cast does the wrapping and the minimum then applies the cap: 2^32 + 5 ms gives
    // 5, while 2^32 - 1 ms gives 2^32 - 2.
    return std::min<std::uint32_t>(std::uint32_t(std::uint64_t(ms)), 4'294'967'294u);
}

// All look-ups that can fail come before the first change to the pass or to held, so a skipped
// rend leaves the two in step. Use a fresh held for each pass, because bindings do not carry over
// from one pass to the next.
void draw_opaque_rend(gpu::RenderPass& pass, const PreparedOpaqueRend& rend, const std::vector<IndexRange>& ranges,
                      const engine::World& w, PassBindings& held) {
    const auto* mesh = w.resource<gpu_assets::RenderVitrelMeshes>().get_untyped(rend.mesh);
    if (mesh == nullptr) return;
    const auto* material = w.resource<gpu_assets::RenderVitrelMaterials>().get_untyped(rend.material);
    if (material == nullptr) return;
    const auto pipeline = w.resource<render::RenderPipelineCache>().cache->get_render_pipeline(rend.pipeline);
    if (!pipeline) return;
    // The exchange stores the new id and returns the old one, so the pipeline is set only when it
    // changes.
    if (std::exchange(held.pipeline, pipeline.id()) != pipeline.id()) pass.set_pipeline(pipeline);
    if (material->bind_group) pass.set_bind_group(1, *material->bind_group);
    if (std::exchange(held.vertex_buffer, mesh->vertex_buffer.id()) != mesh->vertex_buffer.id()) {
        pass.set_vertex_buffer(0, mesh->vertex_buffer);
    }
    if (std::exchange(held.index_buffer, mesh->index_buffer.id()) != mesh->index_buffer.id()) {
        pass.set_index_buffer(mesh->index_buffer, gpu::IndexFormat::Uint32);
    }
    // The end is cut to the ranges that exist: a rend covering 3 to 7 in a list of 5 draws ranges
    // 3 and 4, and a start at or past the end draws nothing.
    const auto end = std::min<std::uint64_t>(rend.range_end, ranges.size());
    for (auto i = rend.range_start; i < end; ++i) pass.draw_indexed({ranges[i].first, ranges[i].end}, 0, {0, 1});
}

std::expected<void, render::NodeRunError> VitrelRenderPass::run(render::RenderGraphContext&, render::RenderContext& context,
                                                                engine::Entity view, engine::World& w) {
    const auto* camera = w.get<render::ExtractedCamera>(view);
    const auto* target = w.get<render::ViewTarget>(view);
    const auto* depth = w.get<render::ViewDepthTexture>(view);
    const auto* groups = w.get<VitrelViewBindGroups>(view);
    const auto* offset = w.get<VitrelViewGpuBufferOffset>(view);
    const auto* dark_ids = w.get<VitrelDarkModePipelineId>(view);
    const auto* output_id = w.get<VitrelOutputTexturePipelineId>(view);
    // A view lacking any of these is left undrawn for the frame and reported as success, not as an
    // error. The components fetched below are optional.
    if (!camera || !target || !depth || !groups || !offset || !dark_ids || !output_id) return {};
    const auto* opaque = w.get<PreparedOpaqueRends<Opaque>>(view);
    const auto* highlights = w.get<PreparedOpaqueRends<Highlight>>(view);
    const auto* effects = w.get<ui::VitrelCameraEffects>(view);
    const bool has_opaque = opaque && !opaque->rends.empty();
    const bool has_highlights = highlights && !highlights->rends.empty();
    const bool effect = effects && effects->dezari_start.has_value();
    const bool dark = effects && effects->dark_mode;
    const std::array<std::uint32_t, 1> offsets{offset->offset};
    const auto& main = target->main_texture_view();
    const auto& other = target->main_texture_other_view();

    // Records its pass even without a list, which is how the clear-only case works. Group 0 is
    // bound once for the whole list, with the dynamic offset selecting this view's data.
    const auto draw_rends = [&](const char* label, const gpu::TextureView& into, bool clear, const auto* list) {
        note(w, label);
        auto pass = context.command_encoder().begin_render_pass(
            {.label = label,
             .color_attachments = {{.view = into, .load = clear ? gpu::LoadOp::Clear : gpu::LoadOp::Load,
                                    .clear_value = {0, 0, 0, 0}}},
             .depth_stencil_attachment = depth->get_attachment()});
        apply_viewport(pass, *camera);
        if (list) {
            pass.set_bind_group(0, groups->view, offsets);
            PassBindings held;
            for (const auto& rend : list->rends) draw_opaque_rend(pass, rend, list->index_ranges, w, held);
        }
        pass.end();
    };
    if (has_opaque) {
        draw_rends("VitrelOpaquePass", main, true, opaque);
    } else {
        // The cast gives the null a pointer type; the lambda's list parameter could not be deduced
        // from a plain nullptr. The pass is still needed, because later passes load or sample the
        // main texture.
        draw_rends("VitrelClearPass", main, true, static_cast<const PreparedOpaqueRends<Opaque>*>(nullptr));
    }
    if (const auto* transparent = w.get<transparency::PreparedTransparentRends>(view)) {
        transparency::run_transparency_stage(context, w, *transparent, {*camera, *target, *depth, *groups, offset->offset},
                                             true);
    }

    const gpu::Color clear = camera->clear_color.kind == render::ClearColorConfig::Kind::Custom
                                 ? camera->clear_color.color
                                 : w.resource<render::ClearColor>().color;
    const std::uint32_t background = packed_background(clear);
    // The effect is tested first, so while it runs neither highlights nor dark mode add passes of
    // their own here. It reads the main texture and draws into the other one, which the output
    // pass then samples.
    if (effect) {
        run_dezari_pass(context, w, view, {*camera, other, groups->view, offset->offset, groups->view_target, background,
                                           *effects->dezari_start});
        run_final_pass(context, w, "VitrelOutputPass", target->out_view, groups->view_target_other, background,
                       output_id->id);
    } else if (has_highlights && dark) {
        // Highlights come after dark mode, so their colours are not put through it. The into_main
        // pipeline is used because this target is a main texture, not the output view.
        run_final_pass(context, w, "VitrelDarkModePass", other, groups->view_target, background, dark_ids->into_main);
        draw_rends("VitrelHighlightPass", other, false, highlights);
        run_final_pass(context, w, "VitrelOutputPass", target->out_view, groups->view_target_other, background,
                       output_id->id);
    } else if (has_highlights) {
        // With no dark mode in between, highlights can go straight onto the main texture, loaded
        // so the page beneath survives.
        draw_rends("VitrelHighlightPass", main, false, highlights);
        run_final_pass(context, w, "VitrelOutputPass", target->out_view, groups->view_target, background, output_id->id);
    } else if (dark) {
        // Dark mode writes the output view itself here and replaces the output pass, hence the
        // into_output pipeline.
        run_final_pass(context, w, "VitrelDarkModePass", target->out_view, groups->view_target, background,
                       dark_ids->into_output);
    } else {
        run_final_pass(context, w, "VitrelOutputPass", target->out_view, groups->view_target, background, output_id->id);
    }
    return {};
}

// The single node needs no edges: the order of passes is fixed inside VitrelRenderPass::run.
render::RenderGraph vitrel_render_graph() {
    render::RenderGraph graph;
    graph.add_view_node(render::render_label<VitrelRenderNode>(), VitrelRenderPass{});
    return graph;
}

}  // namespace qx::core::passes
