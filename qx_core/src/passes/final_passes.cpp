/*
 * Describes and queues the pipelines of two full-screen passes, plain output and dark mode, which
 * share one shader pair and one descriptor and differ in defines, target format and sample count.
 * Each plugin's build step registers the shaders and a prepare system, and its finish step stores
 * the pipeline description and its cache in the render world. The prepare systems then look up or
 * queue the pipelines each view needs and attach their ids to the view as components.
 */
#include "passes/final_passes.hpp"

#include "gpu_assets/render_plugins.hpp"
#include "passes/view.hpp"
#include "qx_base/panic.hpp"
#include "qx_engine/app.hpp"
#include "qx_engine/query.hpp"
#include "qx_render/camera.hpp"
#include "qx_render/render_app.hpp"
#include "qx_render/render_plugin.hpp"
#include "qx_render/view_target.hpp"

namespace qx::core::passes {

namespace {

gpu::CachedRenderPipelineDescriptor final_pass_descriptor(std::string label, const gpu::BindGroupLayout& layout,
                                                          const FinalPassShaders& shaders, gpu::TextureFormat format,
                                                          std::uint32_t samples, bool dark) {
    // The two defines are independent, so the fragment source has four variants; dark mode on an
    // sRGB target gets both.
    std::vector<gpu::ShaderDef> defs;
    if (dark) defs.push_back({"DARK_MODE"});
    if (gpu::is_srgb_format(format)) defs.push_back({"SRGB_TARGET"});
    // The vertex stage has no buffers and must build its triangle from the vertex index alone. The
    // sample count has to equal that of the attachment drawn into, so callers pass it explicitly.
    return {.label = std::move(label),
            .layout = {layout},
            .vertex = {.stage = {shaders.vertex, "vert_main"}, .buffers = {}},
            .primitive = {},
            .depth_stencil = std::nullopt,
            .multisample = {.count = samples},
            .fragment = gpu::CachedFragmentState{{shaders.fragment, "frag_main", std::move(defs)},
                                                 {gpu::ColorTargetState{.format = format}}}};
}

// Called from both plugins' build and finish steps, in whatever order they come; after the first
// call it only looks the sources up.
FinalPassShaders final_pass_shaders(engine::App& app) {
    const auto& shaders = gpu_assets::vitrel_shaders(app);
    // The two sources are inserted together, so the vertex handle answers for both. Keep them
    // together, or a missing fragment source would go unnoticed here.
    if (!shaders.get(FULLSCREEN_VERTEX_SHADER)) {
        shaders.insert(FULLSCREEN_VERTEX_SHADER, gpu_assets::embedded_shader_source("fullscreen_vertex.glsl"));
        shaders.insert(FINAL_PASS_FRAGMENT_SHADER, gpu_assets::embedded_shader_source("final_pass_fragment.glsl"));
    }
    return {shaders.get(FULLSCREEN_VERTEX_SHADER), shaders.get(FINAL_PASS_FRAGMENT_SHADER)};
}

// Pipeline must be an aggregate whose first two members are the layout and the shaders, in that
// order, since it is brace-initialised that way below.
template <class Pipeline, class Cache>
void finish_final_pass(engine::App& app) {
    // The shader registry is reached through the main app, so the sources are fetched before
    // entering the render world.
    FinalPassShaders shaders = final_pass_shaders(app);
    render::render_app(app).with_world([&](engine::World& w) {
        if (!w.contains_resource<Pipeline>()) {
            w.insert_resource(Pipeline{w.resource<VitrelViewTargetLayout>().layout, std::move(shaders)});
        }
        w.init_resource<Cache>();
    });
}

gpu::PipelineCache& pipeline_cache(engine::World& w) { return *w.resource<render::RenderPipelineCache>().cache; }

}  // namespace

gpu::CachedRenderPipelineDescriptor VitrelOutputTexturePipeline::specialize(gpu::TextureFormat format) const {
    // The sample count is fixed at 1, which is why the target format alone is a complete cache
    // key.
    return final_pass_descriptor("VitrelOutputTexturePipeline", layout, shaders, format, 1, false);
}

gpu::CachedRenderPipelineDescriptor VitrelDarkModePipeline::specialize(DarkModeKey key) const {
    return final_pass_descriptor("VitrelDarkModePipeline", layout, shaders, key.format, key.samples, true);
}

void prepare_output_texture_pipeline(engine::World& w) {
    auto& cache = pipeline_cache(w);
    const auto& pipeline = w.resource<VitrelOutputTexturePipeline>();
    auto& ids = w.resource_mut<OutputTexturePipelines>();
    std::vector<std::pair<engine::Entity, VitrelOutputTexturePipelineId>> made;
    for (auto [entity, target] : engine::Query<engine::Entity, const render::ViewTarget&>(w)) {
        // The id is looked up and attached anew each frame, so a target whose format changes gets
        // the matching pipeline without any invalidation step.
        made.emplace_back(entity, VitrelOutputTexturePipelineId{ids.specialize(target.out_format, [&](auto format) {
                              return cache.queue_render_pipeline(pipeline.specialize(format));
                          })});
    }
    for (auto& [entity, id] : made) w.insert(entity, id);
}

void prepare_dark_mode_pipeline(engine::World& w) {
    auto& cache = pipeline_cache(w);
    const auto& pipeline = w.resource<VitrelDarkModePipeline>();
    auto& ids = w.resource_mut<DarkModePipelines>();
    // Both keys of a view go through this one helper, so they share a cache and the same compile
    // urgency.
    const auto id_of = [&](DarkModeKey key) {
        // Drawn only while dark mode is on: compiled ahead of need, asked for when first drawn.
        return ids.specialize(key, [&](DarkModeKey k) {
            return cache.queue_render_pipeline(pipeline.specialize(k), gpu::CompileUrgency::AheadOfNeed);
        });
    };
    std::vector<std::pair<engine::Entity, VitrelDarkModePipelineId>> made;
    for (auto [entity, target, camera] :
         engine::Query<engine::Entity, const render::ViewTarget&, const render::ExtractedCamera&>(w)) {
        // The order follows the component's members. A camera at 4 samples with an sRGB output
        // asks for (rgba8unorm, 4) and (that sRGB format, 1), and only the second gets the
        // decoding define. At 1 sample with an rgba8unorm output both keys are equal and share one
        // pipeline.
        made.emplace_back(entity, VitrelDarkModePipelineId{id_of({render::MAIN_TEXTURE_FORMAT, camera.sample_count}),
                                                           id_of({target.out_format, 1})});
    }
    for (auto& [entity, id] : made) w.insert(entity, id);
}

}  // namespace qx::core::passes

namespace qx::core::gpu_assets {

void VitrelOutputTexturePlugin::build(engine::App& app) {
    // Each plugin registers the shared shaders itself, so either can be used without the other.
    passes::final_pass_shaders(app);
    render::render_app(app).add_systems(render::RenderSet::PrepareResources{}, passes::prepare_output_texture_pipeline);
}
void VitrelOutputTexturePlugin::finish(engine::App& app) {
    passes::finish_final_pass<passes::VitrelOutputTexturePipeline, passes::OutputTexturePipelines>(app);
}

void VitrelDarkModePlugin::build(engine::App& app) {
    passes::final_pass_shaders(app);
    render::render_app(app).add_systems(render::RenderSet::PrepareResources{}, passes::prepare_dark_mode_pipeline);
}
void VitrelDarkModePlugin::finish(engine::App& app) {
    passes::finish_final_pass<passes::VitrelDarkModePipeline, passes::DarkModePipelines>(app);
}

}  // namespace qx::core::gpu_assets
