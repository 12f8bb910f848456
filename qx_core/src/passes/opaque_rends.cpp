/*
 * Registers how opaque and highlight rends are drawn and turns a rend into a pipeline id.
 * add_opaque_pipeline stores one description for each pair of mesh and material types.
 * opaque_pipeline_id later finds that description, completes the key with the material's state and
 * the camera's samples, and queues a pipeline the first time the key is seen. Registration must
 * therefore precede the preparation of rends. Both list kinds share one cache and are told apart
 * in it by the depth-write flag.
 */
#include "passes/opaque_rends.hpp"

#include "gpu_assets/render_plugins.hpp"
#include "gpu_assets/render_sets.hpp"
#include "passes/pipelines_ahead.hpp"

namespace qx::core::passes {

// Each field that equality compares is fed in here, and nothing else, so equal keys hash alike. A
// collision costs only an extra comparison.
std::size_t VitrelOpaquePipelineKeyHash::operator()(const VitrelOpaquePipelineKey& k) const {
    std::size_t h = std::hash<const void*>{}(k.mesh) * 31 ^ std::hash<const void*>{}(k.material);
    const auto mix = [&](std::size_t v) { h = h * 1'000'003u ^ v; };
    if (k.blend) {
        for (const auto& c : {k.blend->color, k.blend->alpha}) {
            // Each value gets its own bits as long as the factors and the operation stay below
            // 256: factors 4 and 5 with operation 0 pack to 4 * 65536 + 5 * 256 = 263424.
            mix(std::size_t(c.src_factor) << 16 | std::size_t(c.dst_factor) << 8 | std::size_t(c.operation));
        }
    }
    mix(k.samples);
    mix(std::size_t(k.topology) << 8 | std::size_t(k.polygon_mode) << 1 | std::size_t(k.depth_write));
    return h;
}

gpu::CachedRenderPipelineDescriptor VitrelOpaquePipeline::specialize(const VitrelOpaquePipelineKey& key) const {
    std::vector<gpu::BindGroupLayout> layouts{view_layout};
    // The position in this list is the bind group number: the view is group 0 and the material, if
    // it has a layout, group 1.
    if (material_layout) layouts.push_back(*material_layout);
    gpu::PrimitiveState primitive{};
    primitive.topology = key.topology;
    primitive.polygon_mode = key.polygon_mode;
    return {.label = "VitrelOpaquePipeline",
            .layout = std::move(layouts),
            .vertex = {.stage = {vertex_shader, "vert_main"}, .buffers = {vertex_layout}},
            .primitive = primitive,
            .depth_stencil = gpu::DepthStencilState{.format = gpu::TextureFormat::Depth32Float,
                                                    .depth_write_enabled = key.depth_write,
                                                    .depth_compare = key.depth_write ? gpu::CompareFunction::GreaterEqual
                                                                                     : gpu::CompareFunction::Always},
            .multisample = {.count = key.samples},
            .fragment = gpu::CachedFragmentState{{fragment_shader, "frag_main"},
                                                 {gpu::ColorTargetState{.format = gpu::TextureFormat::Rgba8Unorm,
                                                                        .blend = key.blend}}}};
}

gpu::CachedRenderPipelineId opaque_pipeline_id(engine::World& w, const RenderOpaqueRend& rend,
                                               const gpu_assets::PreparedVitrelMaterial& material,
                                               std::uint32_t samples, bool depth_write) {
    const auto& pipelines = w.resource<VitrelOpaquePipelines>().pipelines;
    // The lookup goes by asset types, not by single assets. A rend whose pair was never registered
    // stops at the assertion instead of drawing with a wrong vertex layout.
    const auto it = pipelines.find({rend.mesh.type, rend.material.type});
    QX_ASSERT(it != pipelines.end(), "Opaque pipeline should exist before preparation of rends");
    // Blend, topology and polygon mode come from the prepared material, so two materials of one
    // type can need different pipelines: one drawn as triangles and one as lines make two keys.
    const VitrelOpaquePipelineKey key{rend.mesh.type, rend.material.type, material.blend_state, samples,
                                      material.topology, material.polygon_mode, depth_write};
    auto& cache = *w.resource<render::RenderPipelineCache>().cache;
    return w.resource_mut<OpaquePipelineCache>().specialize(
        key, [&](const VitrelOpaquePipelineKey& k) { return cache.queue_render_pipeline(it->second.specialize(k)); });
}

void add_opaque_keys_ahead(engine::App& app, const std::vector<VitrelOpaquePipelineKey>& keys) {
    render::render_app(app).with_world([&](engine::World& w) {
        // The resource is created on first use and extended afterwards, so keys from several
        // registrations add up, whether or not add_opaque_rends has run yet.
        auto& ahead = w.init_resource<PipelinesAhead>().opaque;
        ahead.insert(ahead.end(), keys.begin(), keys.end());
    });
}

void add_opaque_rends(engine::App& app) {
    app.init_resource<gpu_assets::OpaqueRends<Opaque>>();
    app.init_resource<gpu_assets::OpaqueRends<Highlight>>();
    auto& render = render::render_app(app);
    render.with_world([](engine::World& w) {
        w.init_resource<RenderOpaqueRends<Opaque>>();
        w.init_resource<RenderOpaqueRends<Highlight>>();
        w.init_resource<OpaqueRendsPrepareState<Opaque>>();
        w.init_resource<OpaqueRendsPrepareState<Highlight>>();
        w.init_resource<DrawAssetTypes>();
        w.init_resource<gpu_assets::RenderVitrelMaterials>();
        w.init_resource<VitrelOpaquePipelines>();
        w.init_resource<OpaquePipelineCache>();
        w.init_resource<PipelinesAhead>();
    });
    // In the queue step, before the dark-mode pipelines are queued ahead of need (prepare step):
    // a page is drawn before dark mode is switched on.
    render.add_systems(render::RenderSet::Queue{}, queue_pipelines_ahead);
    render.add_systems(render::ExtractSchedule{}, extract_opaque_rends<Opaque>);
    render.add_systems(render::ExtractSchedule{}, extract_opaque_rends<Highlight>);
    // Both instantiations have the same signature, so one function pointer type serves the loop
    // and both land in the same set.
    for (auto* prepare : {prepare_vitrel_opaque_rends<Opaque>, prepare_vitrel_opaque_rends<Highlight>}) {
        render.add_systems(render::RenderSet::Queue{},
                           engine::system(prepare)
                               .in_set<gpu_assets::VitrelRenderSet::Enqueue>());
    }
}

void add_opaque_pipeline(engine::App& app, engine::TypeKey mesh, engine::TypeKey material,
                         const gpu_assets::VertexBufferLayout& layout, gpu_assets::ShaderHandle vertex,
                         gpu_assets::ShaderHandle fragment, const std::optional<gpu::BindGroupLayout>& material_layout,
                         void (*register_types)(DrawAssetTypes&)) {
    const auto& shaders = gpu_assets::vitrel_shaders(app);
    // The view layout is read from the main world here, before the closure below switches to the
    // render world.
    VitrelOpaquePipeline pipeline{gpu_assets::gpu_vertex_layout(layout), shaders.get(vertex), shaders.get(fragment),
                                  app.world().resource<VitrelViewLayout>().layout, material_layout};
    // Checked at registration, where the faulty pair is still known; a null source would otherwise
    // surface only once a pipeline is compiled.
    QX_ASSERT(pipeline.vertex_shader && pipeline.fragment_shader, "the opaque pipeline's shaders are not registered");
    render::render_app(app).with_world([&](engine::World& w) {
        w.init_resource<OpaquePipelineCache>();
        // Registering a pair again replaces its description, but pipelines already cached under
        // that pair's keys stay in use.
        w.init_resource<VitrelOpaquePipelines>().pipelines.insert_or_assign({mesh, material}, std::move(pipeline));
        // Teaches the extraction to turn handles of these two types into asset ids; a handle of an
        // unregistered type becomes an empty id.
        register_types(w.init_resource<DrawAssetTypes>());
    });
}

}  // namespace qx::core::passes

namespace qx::core::gpu_assets {

void VitrelOpaqueRendPlugin::build(engine::App& app) { passes::add_opaque_rends(app); }

}  // namespace qx::core::gpu_assets
