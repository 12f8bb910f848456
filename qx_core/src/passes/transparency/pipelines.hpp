#pragma once
// The transparency pipelines: the element pipeline of each (vertex format, blend material kind)
// pair, and four full-screen pipelines keyed by sample count:
//   texture to buffer  side buffer, view target; a Depth32Float depth state that always passes
//                      and writes nothing; no colour target
//   buffer to texture  side buffer; writes every channel of the Rgba8Unorm main texture
//   group init         side buffer × 2; colour target never written
//   group blend-back   side buffer × 3; colour target never written
// The element pipeline takes view and depth, side buffer (current level), side buffer (initial
// backdrop) and the material's layout when it has one; its colour target is never written.
// Every pipeline specialises once per key (engine::SpecializedCache) and compiles asynchronously.

#include "passes/opaque_rends.hpp"
#include "qx_engine/keyed_pipeline_cache.hpp"
#include "qx_gpu/pipeline_cache.hpp"

#include <memory>
#include <optional>
#include <unordered_map>
#include <utility>

namespace qx::core::passes::transparency {

enum class FullscreenKind : std::uint8_t { TextureToBuffer, BufferToTexture, GroupInit, GroupBlendback };

struct FullscreenPipeline {
    FullscreenKind kind = FullscreenKind::TextureToBuffer;
    std::shared_ptr<const gpu::ShaderSource> vertex_shader, fragment_shader;
    gpu::BindGroupLayout side_buffer_layout;
    gpu::BindGroupLayout view_target_layout;  // texture to buffer only
    [[nodiscard]] gpu::CachedRenderPipelineDescriptor specialize(std::uint32_t samples) const;
};


// Render world: the four full-screen pipelines, indexed by FullscreenKind.
struct VitrelTransparencyFullscreenPipelines {
    std::array<FullscreenPipeline, 4> pipelines;
    std::array<engine::SpecializedCache<std::uint32_t, gpu::CachedRenderPipelineId>, 4> caches;
    [[nodiscard]] const FullscreenPipeline& get(FullscreenKind kind) const { return pipelines[std::size_t(kind)]; }
};

// Render world: the pipeline ids for the current frame's sample count; absent until some view
// has transparent content (the group ones until some group exists).
struct VitrelTransparencyPipelineIds {
    std::optional<gpu::CachedRenderPipelineId> texture_to_buffer, buffer_to_texture, group_init, group_blendback;
};

struct VitrelTransparentPipelineKey {
    engine::TypeKey mesh = nullptr;
    engine::TypeKey material = nullptr;
    gpu::PrimitiveTopology topology = gpu::PrimitiveTopology::TriangleList;
    gpu::PolygonMode polygon_mode = gpu::PolygonMode::Fill;
    std::uint32_t samples = 1;
    friend bool operator==(const VitrelTransparentPipelineKey&, const VitrelTransparentPipelineKey&) = default;
};
struct VitrelTransparentPipelineKeyHash {
    std::size_t operator()(const VitrelTransparentPipelineKey& k) const;
};

struct VitrelTransparentPipeline {
    gpu::VertexBufferLayout vertex_layout;
    std::shared_ptr<const gpu::ShaderSource> vertex_shader, fragment_shader;
    std::vector<gpu::ShaderDef> fragment_defs;
    gpu::BindGroupLayout view_and_depth_layout;
    gpu::BindGroupLayout side_buffer_layout;
    std::optional<gpu::BindGroupLayout> material_layout;
    [[nodiscard]] gpu::CachedRenderPipelineDescriptor specialize(const VitrelTransparentPipelineKey& key) const;
};

struct VitrelTransparentPipelines {
    std::unordered_map<std::pair<engine::TypeKey, engine::TypeKey>, VitrelTransparentPipeline, TypePairHash> pipelines;
};
struct TransparentPipelineCache : engine::SpecializedCache<VitrelTransparentPipelineKey, gpu::CachedRenderPipelineId,
                                                           VitrelTransparentPipelineKeyHash> {};

// The four full-screen pipelines' ids for `samples`, specialised (and queued with `urgency`) on a
// miss; the group ones only with `groups`.
VitrelTransparencyPipelineIds fullscreen_pipeline_ids(engine::World& render_world, std::uint32_t samples, bool groups,
                                                      gpu::CompileUrgency urgency = gpu::CompileUrgency::Needed);

}  // namespace qx::core::passes::transparency
