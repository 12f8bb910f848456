/*
 * Wires the transparency passes into the main and render worlds in three steps whose order
 * matters. Building registers shader modules, render-world resources and the two systems that turn
 * the main world's draw list into per-view commands. Finishing needs the render device: it creates
 * the bind-group layouts and describes the full-screen pipelines with them. Element pipelines are
 * added per mesh and material type pair after that, since they read the side-buffer layout from
 * the main world and assert that it is there.
 */
#include "passes/transparency/transparency_plugin.hpp"

#include "gpu_assets/render_plugins.hpp"
#include "gpu_assets/render_sets.hpp"
#include "passes/pipelines_ahead.hpp"
#include "passes/transparency/side_buffers.hpp"
#include "passes/transparency/transparent_rends.hpp"
#include "qx_render/render_app.hpp"
#include "qx_render/render_resources.hpp"

namespace qx::core::passes::transparency {

void build_transparency(engine::App& app) {
    const auto* cache = app.world().get_resource<render::RenderPipelineCache>();
    QX_ASSERT(cache != nullptr && cache->cache != nullptr, "the transparency plugin needs the pipeline cache");
    gpu_assets::add_embedded_shader_module(cache->cache->composer(), "vitrel_render::blend", "blend.glsl");
    gpu_assets::add_embedded_shader_module(cache->cache->composer(), "vitrel_render::side_buffer", "side_buffer.glsl");
    app.init_resource<gpu_assets::TransparentRends>();
    auto& render = render::render_app(app);
    render.with_world([](engine::World& w) {
        w.init_resource<VitrelTransparentSideBuffers>();
        w.init_resource<RenderTransparentRends>();
        w.init_resource<TransparentRendsPrepareState>();
        w.init_resource<VitrelTransparentPipelines>();
        w.init_resource<TransparentPipelineCache>();
        w.init_resource<DrawAssetTypes>();
        w.init_resource<gpu_assets::RenderVitrelMaterials>();
    });
    // Extraction fills RenderTransparentRends and the Queue system reads it, along with its change
    // tick, to decide whether the command lists must be rebuilt.
    render.add_systems(render::ExtractSchedule{}, extract_vitrel_transparent_rends);
    render.add_systems(render::RenderSet::Queue{}, engine::system(prepare_vitrel_transparent_rends)
                                                       .in_set<gpu_assets::VitrelRenderSet::Enqueue>());
}

void finish_transparency(engine::App& app) {
    const auto& device = app.world().resource<render::RenderDevice>().device;
    auto [side, target] = create_side_buffer_layouts(device);
    // The layouts go into both worlds: add_transparent_pipeline looks up the side-buffer layout in
    // the main world, while the prepare system takes it from the render world to make the level
    // buffers' bind groups.
    app.insert_resource(side).insert_resource(target);
    const auto vertex = gpu_assets::embedded_shader_source("transparency_fullscreen_vertex.glsl");
    VitrelTransparencyFullscreenPipelines fullscreen;
    // The position in this array is cast to FullscreenKind below, so the order must match that
    // enum. Swapping two names would pair a kind with another kind's fragment shader without any
    // error here.
    constexpr std::array<const char*, 4> FRAGMENTS{"blit_texture_to_buffer.glsl", "blit_buffer_to_texture.glsl",
                                                   "group_init.glsl", "group_blendback.glsl"};
    for (std::size_t i = 0; i < FRAGMENTS.size(); ++i) {
        fullscreen.pipelines[i] = {FullscreenKind(i), vertex, gpu_assets::embedded_shader_source(FRAGMENTS[i]), side.layout,
                                   target.layout};
    }
    render::render_app(app).with_world([&](engine::World& w) {
        w.insert_resource(side);
        w.insert_resource(target);
        w.insert_resource(std::move(fullscreen));
    });
}

void add_transparent_pipeline(engine::App& app, engine::TypeKey mesh, engine::TypeKey material,
                              const gpu_assets::VertexBufferLayout& layout, BlendShaders shaders,
                              const std::optional<gpu::BindGroupLayout>& material_layout,
                              void (*register_types)(DrawAssetTypes&)) {
    const auto* side = app.world().get_resource<VitrelTransparentSideBufferLayout>();
    QX_ASSERT(side != nullptr, "the transparent pipelines need the transparency plugin's layouts");
    std::vector<gpu::ShaderDef> defs{{"BLEND_ELEMENT"}};
    if (shaders.define != nullptr) defs.insert(defs.end(), {{"BLEND_TEXTURED"}, {shaders.define}});
    VitrelTransparentPipeline pipeline{gpu_assets::gpu_vertex_layout(layout),
                                       gpu_assets::embedded_shader_source(shaders.vertex),
                                       gpu_assets::embedded_shader_source(shaders.fragment),
                                       std::move(defs),
                                       app.world().resource<VitrelViewAndDepthLayout>().layout,
                                       side->layout,
                                       material_layout};
    render::render_app(app).with_world([&](engine::World& w) {
        w.init_resource<TransparentPipelineCache>();
        // Keyed by the same type pair that element_pipeline_id looks up during preparation, where
        // a missing entry is an assertion failure. Adding a pair a second time replaces its
        // description.
        w.init_resource<VitrelTransparentPipelines>().pipelines.insert_or_assign({mesh, material}, std::move(pipeline));
        // Extraction converts the draw list's mesh and material handles through DrawAssetTypes, so
        // both types of the pair are registered together with its pipeline.
        register_types(w.init_resource<DrawAssetTypes>());
    });
}

void add_transparent_keys_ahead(engine::App& app, const std::vector<VitrelTransparentPipelineKey>& keys) {
    render::render_app(app).with_world([&](engine::World& w) {
        auto& ahead = w.init_resource<PipelinesAhead>().transparent;
        // Appends to the keys of earlier calls, so each type pair contributes its own; duplicates
        // are not filtered out here.
        ahead.insert(ahead.end(), keys.begin(), keys.end());
    });
}

}  // namespace qx::core::passes::transparency
