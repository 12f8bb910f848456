/*
 * Turns pipeline settings into descriptors for the render pipeline cache and hands out the
 * resulting ids. The full-screen pipelines share one base descriptor, to which their kind adds
 * bind group layouts, a colour target or a depth state; the element pipeline is built from its key
 * in one go. Descriptors are made on a cache miss, so a specialize method must depend on nothing
 * but its key and the fixed members of its pipeline. The order of the layouts in a descriptor sets
 * the bind group indices that the shaders and the draw code have to use.
 */
#include "passes/transparency/pipelines.hpp"

#include "qx_render/render_plugin.hpp"

namespace qx::core::passes::transparency {

namespace {

// Indexed by the numeric value of FullscreenKind, so the order here must follow the enumerators.
constexpr std::array<const char*, 4> FULLSCREEN_LABELS{"VitrelTextureToBufferPipeline", "VitrelBufferToTexturePipeline",
                                                        "VitrelGroupInitPipeline", "VitrelGroupBlendbackPipeline"};

// The target is declared although nothing is written to it, because a pipeline's colour targets
// must match the attachments of the pass it is used in.
gpu::ColorTargetState unwritten_target() {
    return {.format = gpu::TextureFormat::Rgba8Unorm, .blend = std::nullopt, .write_mask = gpu::COLOR_WRITES_NONE};
}

}  // namespace

// Starts from what the kinds share: the side buffer layout as group 0, no vertex buffers and an
// empty target list. The switch then appends the rest, so the order of push_back calls fixes the
// group indices.
gpu::CachedRenderPipelineDescriptor FullscreenPipeline::specialize(std::uint32_t samples) const {
    gpu::CachedRenderPipelineDescriptor d{.label = FULLSCREEN_LABELS[std::size_t(kind)],
                                          .layout = {side_buffer_layout},
                                          .vertex = {.stage = {vertex_shader, "vert_main"}, .buffers = {}},
                                          .multisample = {.count = samples},
                                          .fragment = gpu::CachedFragmentState{{fragment_shader, "frag_main"}, {}}};
    switch (kind) {
    case FullscreenKind::TextureToBuffer:
        d.layout.push_back(view_target_layout);
        d.depth_stencil = gpu::DepthStencilState{.format = gpu::TextureFormat::Depth32Float,
                                                 .depth_write_enabled = false,
                                                 .depth_compare = gpu::CompareFunction::Always};
        break;
    case FullscreenKind::BufferToTexture:
        d.fragment->targets.push_back(gpu::ColorTargetState{.format = gpu::TextureFormat::Rgba8Unorm});
        break;
    case FullscreenKind::GroupInit:
        d.layout.push_back(side_buffer_layout);
        d.fragment->targets.push_back(unwritten_target());
        break;
    case FullscreenKind::GroupBlendback:
        // Together with the shared first entry this makes groups 0 to 2, all with the same side
        // buffer layout.
        d.layout.insert(d.layout.end(), {side_buffer_layout, side_buffer_layout});
        d.fragment->targets.push_back(unwritten_target());
        break;
    }
    return d;
}

// Hashes the two type keys, then mixes in the small fields packed side by side: topology value 3,
// polygon mode value 1 and 4 samples give 0x30104. Sample counts of 256 and more would overlap the
// polygon mode bits, which costs extra collisions but no wrong hits, as equality compares the
// fields themselves.
std::size_t VitrelTransparentPipelineKeyHash::operator()(const VitrelTransparentPipelineKey& k) const {
    std::size_t h = std::hash<const void*>{}(k.mesh) * 31 ^ std::hash<const void*>{}(k.material);
    return h * 1'000'003u ^ (std::size_t(k.topology) << 16 | std::size_t(k.polygon_mode) << 8 | k.samples);
}

// Does not read key.mesh or key.material; the caller must already have picked the pipeline that
// belongs to them.
gpu::CachedRenderPipelineDescriptor VitrelTransparentPipeline::specialize(const VitrelTransparentPipelineKey& key) const {
    std::vector<gpu::BindGroupLayout> layouts{view_and_depth_layout, side_buffer_layout, side_buffer_layout};
    // Appended last, as group 3, so groups 0 to 2 keep their indices whether or not the material
    // has a layout.
    if (material_layout) layouts.push_back(*material_layout);
    gpu::PrimitiveState primitive{};
    primitive.topology = key.topology;
    primitive.polygon_mode = key.polygon_mode;
    return {.label = "VitrelTransparentPipeline",
            .layout = std::move(layouts),
            .vertex = {.stage = {vertex_shader, "vert_main"}, .buffers = {vertex_layout}},
            .primitive = primitive,
            .multisample = {.count = key.samples},
            .fragment = gpu::CachedFragmentState{{fragment_shader, "frag_main", fragment_defs}, {unwritten_target()}}};
}

VitrelTransparencyPipelineIds fullscreen_pipeline_ids(engine::World& w, std::uint32_t samples, bool groups,
                                                      gpu::CompileUrgency urgency) {
    auto& cache = *w.resource<render::RenderPipelineCache>().cache;
    auto& fullscreen = w.resource_mut<VitrelTransparencyFullscreenPipelines>();
    const auto id = [&](FullscreenKind kind) {
        // Each kind has its own cache keyed by sample count. The urgency counts on a miss alone: a
        // pipeline that is already cached is not queued again with a higher one.
        return fullscreen.caches[std::size_t(kind)].specialize(samples, [&](std::uint32_t s) {
            return cache.queue_render_pipeline(fullscreen.get(kind).specialize(s), urgency);
        });
    };
    VitrelTransparencyPipelineIds ids{.texture_to_buffer = id(FullscreenKind::TextureToBuffer),
                                      .buffer_to_texture = id(FullscreenKind::BufferToTexture),
                                      .group_init = std::nullopt,
                                      .group_blendback = std::nullopt};
    // Without groups the two ids stay empty and their pipelines are not even queued, which saves
    // compiling them until they are needed.
    if (groups) {
        ids.group_init = id(FullscreenKind::GroupInit);
        ids.group_blendback = id(FullscreenKind::GroupBlendback);
    }
    return ids;
}

}  // namespace qx::core::passes::transparency
