/*
 * Replays a view's prepared command list as render passes, once per band of rows. The walk follows
 * the open groups to know which level is drawn into and which backdrop is read, while the recorder
 * opens the scissored passes and logs them. Each band loads the main texture into level 0, runs
 * all the commands and writes level 0 back before the next band starts, because the bands share
 * the same level buffers. Pipelines that are not ready only cause passes or draws to be left out,
 * except the first one of a band, which ends the stage.
 */
#include "passes/transparency/transparency_stage.hpp"

#include "gpu_assets/material_plugin.hpp"
#include "gpu_assets/mesh_plugin.hpp"
#include "passes/render_node.hpp"
#include "passes/transparency/pipelines.hpp"
#include "passes/transparency/side_buffers.hpp"
#include "qx_base/panic.hpp"
#include "qx_render/render_plugin.hpp"

#include <array>
#include <optional>

namespace qx::core::passes::transparency {

namespace {

// State of the replay between commands. The depth is the number of open groups and also the level
// now drawn into: after two BeginGroup commands and one EndGroup it is 1. A backdrop of -1 selects
// the placeholder.
struct Walk {
    std::size_t depth = 0;
    std::int64_t backdrop = -1;
    std::uint32_t state = 0;
    bool knockout = false;
    // BeginGroup carries the opened group's values and EndGroup those of the group that becomes
    // current again, so copying them is enough and the walk needs no stack of its own.
    void take(const GroupValues& g) {
        backdrop = g.initial_backdrop;
        state = g.group_state;
        knockout = g.knockout;
    }
};

class StageRecorder {
public:
    StageRecorder(render::RenderContext& context, engine::World& w, const TransparencyStageView& view,
                  const SideBufferBand& band, std::uint32_t band_index)
        : context_(context), w_(w), view_(view), band_(band), band_index_(band_index),
          trace_(w.get_resource_mut<VitrelTransparencyTrace>()) {}

    // Maps a level to this band's bind group, with negative values giving the placeholder. An
    // index past the created levels means the buffers were sized for fewer nested groups than the
    // commands open.
    const gpu::BindGroup& level(std::int64_t index) const {
        if (index < 0) return band_.dummy;
        QX_ASSERT(std::size_t(index) < band_.levels.size(), "side-buffer level {} of {}", index, band_.levels.size());
        return band_.levels[std::size_t(index)];
    }

    // A pass into the main texture (load), scissored to the band; optionally with the viewport.
    gpu::RenderPass begin(const char* label, bool viewport, std::optional<gpu::RenderPassDepthAttachment> depth = {}) {
        gpu::RenderPassDescriptor d{.label = label, .color_attachments = {}, .depth_stencil_attachment = depth};
        // A pass with a depth attachment gets no colour attachment. The texture-to-buffer pass
        // relies on this: it samples the main texture, which cannot be an attachment of the same
        // pass.
        if (!depth) d.color_attachments.push_back({.view = view_.target.main_texture_view(), .load = gpu::LoadOp::Load});
        auto pass = context_.command_encoder().begin_render_pass(d);
        if (viewport && view_.camera.viewport) {
            const auto& v = *view_.camera.viewport;
            pass.set_viewport(float(v.x), float(v.y), float(v.width), float(v.height), v.min_depth, v.max_depth);
        }
        const auto size = view_.depth.texture.size();
        // Bands are sized for the tallest view, so the last one is cut to this view: first row 600
        // and 600 rows on a texture 1000 high leave 400. The subtraction is unsigned and needs
        // first_row below the height, which the band loop in run_transparency_stage ensures.
        pass.set_scissor_rect(0, band_.first_row, size.width, std::min(band_.rows, size.height - band_.first_row));
        if (auto* labels = w_.get_resource_mut<VitrelPassLabels>()) labels->labels.emplace_back(label);
        return pass;
    }
    void note(const char* label, std::vector<std::int64_t> levels, std::uint32_t instance, std::size_t draws,
              bool clears_depth = false) {
        if (trace_) trace_->passes.push_back({label, band_index_, std::move(levels), instance, draws, clears_depth});
    }

private:
    render::RenderContext& context_;
    engine::World& w_;
    const TransparencyStageView& view_;
    const SideBufferBand& band_;
    std::uint32_t band_index_;
    VitrelTransparencyTrace* trace_;
};

// Gives an empty pipeline both when no id was queued and when the cache has nothing ready for it,
// so callers need a single test.
gpu::RenderPipeline ready(const gpu::PipelineCache& cache, const std::optional<gpu::CachedRenderPipelineId>& id) {
    return id ? cache.get_render_pipeline(*id) : gpu::RenderPipeline{};
}

void draw_element(gpu::RenderPass& pass, const command::Draw& draw, const std::vector<IndexRange>& ranges,
                  std::uint32_t knockout, const gpu_assets::PreparedVitrelMaterial& material,
                  const gpu_assets::PreparedVitrelMesh& mesh) {
    // Group 3 is set only for materials that have a bind group; the others draw with groups 0 to
    // 2.
    if (material.bind_group) pass.set_bind_group(3, *material.bind_group);
    pass.set_vertex_buffer(0, mesh.vertex_buffer);
    pass.set_index_buffer(mesh.index_buffer, gpu::IndexFormat::Uint32);
    QX_ASSERT(draw.range_start <= draw.range_end && draw.range_end <= ranges.size(), "element ranges {}..{} of {}",
              draw.range_start, draw.range_end, ranges.size());
    for (auto i = draw.range_start; i < draw.range_end; ++i) {
        // A single instance is drawn, and its index, 0 or 1, tells the shader whether the element
        // lies in a knockout group. No uniform has to change between draws.
        pass.draw_indexed({ranges[i].first, ranges[i].end}, 0, {knockout, knockout + 1});
    }
}

// One band: texture to buffer, the commands, buffer to texture. False when the texture-to-buffer
// pipeline is not ready (the stage ends).
bool run_band(render::RenderContext& context, engine::World& w, const PreparedTransparentRends& rends,
              const TransparencyStageView& view, const SideBufferBand& band, std::uint32_t band_index, bool clear_depth) {
    const auto& cache = *w.resource<render::RenderPipelineCache>().cache;
    const auto* ids = w.get_resource<VitrelTransparencyPipelineIds>();
    // Preparation inserts the ids in any run where at least one level is needed, and a view with
    // commands needs at least level 0.
    QX_ASSERT(ids != nullptr, "the transparency pipeline ids exist before a view has transparent commands");
    StageRecorder stage(context, w, view, band, band_index);
    {
        auto depth = view.depth.get_attachment();
        depth.depth_load = clear_depth ? gpu::LoadOp::Clear : gpu::LoadOp::Load;
        auto pass = stage.begin("VitrelTransparentTextureToBufferPass", false, depth);
        const auto pipeline = ready(cache, ids->texture_to_buffer);
        if (!pipeline) {
            // The pass has begun by now, so a requested depth clear takes place even though
            // nothing is drawn. The trace therefore still records it, with no levels and no draws.
            pass.end();
            stage.note("VitrelTransparentTextureToBufferPass", {}, 0, 0, clear_depth);
            return false;
        }
        pass.set_pipeline(pipeline);
        pass.set_bind_group(0, stage.level(0));
        pass.set_bind_group(1, view.groups.view_target);
        pass.draw({0, 3}, {0, 1});
        pass.end();
        stage.note("VitrelTransparentTextureToBufferPass", {0}, 0, 1, clear_depth);
    }
    const auto init = ready(cache, ids->group_init);
    const auto blendback = ready(cache, ids->group_blendback);
    const auto& meshes = w.resource<gpu_assets::RenderVitrelMeshes>();
    const auto& materials = w.resource<gpu_assets::RenderVitrelMaterials>();
    const std::array<std::uint32_t, 1> offsets{view.view_offset};
    Walk walk;
    for (const auto& item : rends.commands) {
        if (const auto* begin = std::get_if<command::BeginGroup>(&item)) {
            // The walk moves before the readiness test, so that the matching EndGroup still finds
            // the right depth when this pass is left out.
            ++walk.depth;
            walk.take(*begin);
            if (!init) continue;
            const std::int64_t level = std::int64_t(walk.depth);
            auto pass = stage.begin("VitrelGroupInitPass", true);
            pass.set_pipeline(init);
            pass.set_bind_group(0, stage.level(level));
            // The backdrop is the placeholder or a level below the one written. For a non-isolated
            // group directly inside the view's content, level 1 is initialised from level 0.
            pass.set_bind_group(1, stage.level(walk.backdrop));
            pass.draw({0, 3}, {walk.state, walk.state + 1});
            pass.end();
            stage.note("VitrelGroupInitPass", {level, walk.backdrop}, walk.state, 1);
        } else if (const auto* draw = std::get_if<command::Draw>(&item)) {
            const auto* mesh = meshes.get_untyped(draw->mesh);
            const auto* material = materials.get_untyped(draw->material);
            const auto pipeline = cache.get_render_pipeline(draw->pipeline);
            // Leaving out an element does not touch the walk, so the commands after it keep their
            // levels and backdrops.
            if (mesh == nullptr || material == nullptr || !pipeline) continue;
            const std::uint32_t knockout = walk.knockout ? 1 : 0;
            auto pass = stage.begin("VitrelTransparentGeometryPass", true);
            pass.set_pipeline(pipeline);
            pass.set_bind_group(0, view.groups.view_and_depth, offsets);
            pass.set_bind_group(1, stage.level(std::int64_t(walk.depth)));
            pass.set_bind_group(2, stage.level(walk.backdrop));
            draw_element(pass, *draw, rends.ranges, knockout, *material, *mesh);
            pass.end();
            stage.note("VitrelTransparentGeometryPass", {std::int64_t(walk.depth), walk.backdrop}, knockout,
                       draw->range_end - draw->range_start);
        } else {
            const auto& end = std::get<command::EndGroup>(item);
            QX_ASSERT(walk.depth > 0, "an EndGroup command closes no open group");
            if (blendback) {
                // This pass must be recorded before the walk moves on: walk.state still belongs to
                // the closing group, while end already holds the values of the group around it. At
                // depth 2, level 2 is composited into level 1 against the backdrop of the group at
                // level 1.
                const std::int64_t level = std::int64_t(walk.depth);
                auto pass = stage.begin("VitrelGroupBlendbackPass", true);
                pass.set_pipeline(blendback);
                pass.set_bind_group(0, stage.level(level - 1));
                pass.set_bind_group(1, stage.level(level));
                pass.set_bind_group(2, stage.level(end.initial_backdrop));
                pass.draw({0, 3}, {walk.state, walk.state + 1});
                pass.end();
                stage.note("VitrelGroupBlendbackPass", {level - 1, level, end.initial_backdrop}, walk.state, 1);
            }
            --walk.depth;
            walk.take(end);
        }
    }
    auto pass = stage.begin("VitrelTransparentBufferToTexturePass", false);
    const auto pipeline = ready(cache, ids->buffer_to_texture);
    if (pipeline) {
        pass.set_pipeline(pipeline);
        pass.set_bind_group(0, stage.level(0));
        pass.draw({0, 3}, {0, 1});
    }
    pass.end();
    stage.note("VitrelTransparentBufferToTexturePass", pipeline ? std::vector<std::int64_t>{0} : std::vector<std::int64_t>{}, 0,
               pipeline ? 1 : 0);
    return true;
}

}  // namespace

void run_transparency_stage(render::RenderContext& context, engine::World& w, const PreparedTransparentRends& rends,
                            const TransparencyStageView& view, bool base_pass_ran) {
    // Returning before the exchange leaves the first-use flag set, so a view without transparent
    // commands does not use up the depth clear.
    if (rends.commands.empty()) return;
    const bool first_depth_use = view.depth.first_use->exchange(false);
    if (!base_pass_ran) {
        if (auto* labels = w.get_resource_mut<VitrelPassLabels>()) labels->labels.emplace_back("VitrelTransparentClearPass");
        // An empty pass whose only effect is its clear. The passes that follow load the main
        // texture, so without a base pass they would start from undefined or old content.
        context.command_encoder()
            .begin_render_pass({.label = "VitrelTransparentClearPass",
                                .color_attachments = {{.view = view.target.main_texture_view(),
                                                       .load = gpu::LoadOp::Clear,
                                                       .clear_value = {0, 0, 0, 0}}}})
            .end();
    }
    const auto& buffers = w.resource<VitrelTransparentSideBuffers>();
    const auto size = view.depth.texture.size();
    for (std::uint32_t b = 0; b < buffers.bands.size(); ++b) {
        const auto& band = buffers.bands[b];
        // Bands run from top to bottom and cover the tallest view of the frame, so a shorter view
        // stops at the first band that starts below it. With no bands at all, the loop records
        // nothing.
        if (band.first_row >= size.height) break;
        // Only the first band may clear depth: a load-time clear covers the whole attachment
        // whatever the scissor, so one is enough and later bands load the result.
        if (!run_band(context, w, rends, view, band, b, first_depth_use && b == 0)) return;
    }
}

}  // namespace qx::core::passes::transparency
