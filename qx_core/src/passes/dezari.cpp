/*
 * Draws an animated effect over the views whose camera effects carry a start time, and keeps
 * frames coming while one runs. The plugin's build step registers the shader and the systems, and
 * finish then creates the pipeline description from layouts held in the render world. In each
 * render frame one instant is stamped and each active view receives a pipeline id. run_dezari_pass
 * combines that id with the clock into a single draw, and a view without an id is skipped.
 */
#include "passes/dezari.hpp"

#include "gpu_assets/render_plugins.hpp"
#include "passes/render_node.hpp"
#include "passes/view.hpp"
#include "qx_engine/app.hpp"
#include "qx_engine/events.hpp"
#include "qx_engine/query.hpp"
#include "qx_render/render_app.hpp"
#include "qx_render/render_plugin.hpp"
#include "qx_shell/window/window.hpp"
#include "ui/camera_effects.hpp"

#include <array>
#include <utility>
#include <vector>

namespace qx::core::passes {

gpu::CachedRenderPipelineDescriptor VitrelDezariPipeline::specialize(std::uint32_t samples) const {
    gpu::PrimitiveState strip;
    // The define picks the vertex half of a source that serves both stages. No vertex buffers are
    // bound, so positions must come from the vertex index.
    strip.topology = gpu::PrimitiveTopology::TriangleStrip;
    return {.label = "VitrelDezariPipeline",
            .layout = {view, target},
            .vertex = {.stage = {shader, "vert_main", {{"DEZARI_VERTEX_STAGE"}}}, .buffers = {}},
            .primitive = strip,
            .depth_stencil = std::nullopt,
            .multisample = {.count = samples},
            .fragment = gpu::CachedFragmentState{{shader, "frag_main"},
                                                 {gpu::ColorTargetState{.format = gpu::TextureFormat::Rgba8Unorm}}}};
}

void stamp_effect_instant(engine::World& w) { w.insert_resource(EffectInstant{std::chrono::steady_clock::now()}); }

void prepare_dezari_pipeline(engine::World& w) {
    auto& cache = *w.resource<render::RenderPipelineCache>().cache;
    const auto& pipeline = w.resource<VitrelDezariPipeline>();
    auto& ids = w.resource_mut<DezariPipelines>();
    // Inserting a component changes the world the query is walking, so the ids are gathered here
    // and attached after the loop.
    std::vector<std::pair<engine::Entity, VitrelDezariPipelineId>> made;
    for (auto [entity, camera, effects] :
         engine::Query<engine::Entity, const render::ExtractedCamera&, const ui::VitrelCameraEffects&>(w)) {
        if (!effects.dezari_start) continue;
        // The lambda runs on a cache miss only: two views at 4 samples and one at 1 sample queue
        // two pipelines, not three.
        made.emplace_back(entity, VitrelDezariPipelineId{ids.specialize(camera.sample_count, [&](std::uint32_t n) {
                              return cache.queue_render_pipeline(pipeline.specialize(n));
                          })});
    }
    for (auto& [entity, id] : made) w.insert(entity, id);
}

void force_redraw_if_dezari(engine::World& w) {
    for (auto [effects] : engine::Query<const ui::VitrelCameraEffects&>(w)) {
        if (effects.dezari_start) {
            w.resource_mut<engine::Events<shell::RequestRedraw>>().send({});
            return;
        }
    }
}

std::uint32_t effect_clock_now(const engine::World& w, std::chrono::steady_clock::time_point start) {
    const auto* instant = w.get_resource<EffectInstant>();
    // Without a stamp each call reads the clock anew, so two views drawn in one frame could then
    // differ slightly.
    return effect_clock(start, instant ? instant->now : std::chrono::steady_clock::now());
}

bool run_dezari_pass(render::RenderContext& context, engine::World& w, engine::Entity view, const DezariPassInputs& in) {
    const auto* id = w.get<VitrelDezariPipelineId>(view);
    if (id == nullptr) return false;
    const auto pipeline = w.resource<render::RenderPipelineCache>().cache->get_render_pipeline(id->id);
    // The pipeline may still be compiling. Leaving here, before the label is logged and the pass
    // begun, keeps the target untouched and the log limited to passes that were recorded.
    if (!pipeline) return false;
    if (auto* log = w.get_resource_mut<VitrelPassLabels>()) log->labels.emplace_back(DEZARI_PASS_LABEL);
    const std::uint32_t t = effect_clock_now(w, in.start);
    // Load keeps what the target already holds, so pixels outside the camera's viewport survive
    // the pass.
    auto pass = context.command_encoder().begin_render_pass(
        {.label = DEZARI_PASS_LABEL, .color_attachments = {{.view = in.target, .load = gpu::LoadOp::Load}}});
    if (const auto& v = in.camera.viewport) {
        pass.set_viewport(float(v->x), float(v->y), float(v->width), float(v->height), v->min_depth, v->max_depth);
    }
    pass.set_pipeline(pipeline);
    const std::array<std::uint32_t, 1> offsets{in.view_offset};
    pass.set_bind_group(0, in.view, offsets);
    pass.set_bind_group(1, in.view_target);
    // Both ranges carry data as well as counts. With background 8 and clock 500 this draws
    // vertices 8 to 11 for the single instance 500, so the shader can take both numbers from its
    // built-in indices without another buffer.
    pass.draw({in.background, in.background + 4}, {t, t + 1});
    pass.end();
    return true;
}

}  // namespace qx::core::passes

namespace qx::core::gpu_assets {

void VitrelDezariPlugin::build(engine::App& app) {
    const auto& shaders = vitrel_shaders(app);
    // A source already registered under this handle is kept.
    if (!shaders.get(passes::DEZARI_SHADER)) {
        shaders.insert(passes::DEZARI_SHADER, embedded_shader_source("dezari.glsl"));
    }
    app.add_event<shell::RequestRedraw>();
    app.add_systems(engine::Last{}, passes::force_redraw_if_dezari);
    auto& render = render::render_app(app);
    render.add_systems(render::RenderSet::ManageViews{}, passes::stamp_effect_instant);
    render.add_systems(render::RenderSet::PrepareResources{}, passes::prepare_dezari_pipeline);
}

void VitrelDezariPlugin::finish(engine::App& app) {
    auto shader = vitrel_shaders(app).get(passes::DEZARI_SHADER);
    render::render_app(app).with_world([&](engine::World& w) {
        // The two layout resources must exist by now. A pipeline description that is already
        // present is left alone.
        if (!w.contains_resource<passes::VitrelDezariPipeline>()) {
            w.insert_resource(passes::VitrelDezariPipeline{w.resource<passes::VitrelViewLayout>().layout,
                                                           w.resource<passes::VitrelViewTargetLayout>().layout, shader});
        }
        w.init_resource<passes::DezariPipelines>();
    });
}

}  // namespace qx::core::gpu_assets
