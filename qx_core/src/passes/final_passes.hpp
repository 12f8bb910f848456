#pragma once
// The output and dark-mode passes' pipelines: a full-screen triangle that resolves the view's
// multisampled main texture by hand (final_pass_fragment.glsl). Keys: the output pipeline by the
// target's format; the dark-mode pipeline by (format, sample count). An sRGB target gets the
// decoding variant. Each key is specialised once (SpecializedCache) and never evicted.
//
// Per view, every frame (prepare phase): VitrelOutputTexturePipelineId for the output format;
// VitrelDarkModePipelineId for (rgba8unorm, the view's samples) and (output format, 1).

#include "gpu_assets/material_shaders.hpp"
#include "qx_engine/keyed_pipeline_cache.hpp"
#include "qx_engine/world.hpp"
#include "qx_gpu/pipeline_cache.hpp"

#include <cstdint>
#include <functional>
#include <memory>

namespace qx::core::passes {

inline constexpr gpu_assets::ShaderHandle FULLSCREEN_VERTEX_SHADER{0x7e1b'0101};
inline constexpr gpu_assets::ShaderHandle FINAL_PASS_FRAGMENT_SHADER{0x7e1b'0102};

struct FinalPassShaders {
    std::shared_ptr<const gpu::ShaderSource> vertex;
    std::shared_ptr<const gpu::ShaderSource> fragment;
};

struct DarkModeKey {
    gpu::TextureFormat format = gpu::TextureFormat::Rgba8Unorm;
    std::uint32_t samples = 1;
    friend bool operator==(const DarkModeKey&, const DarkModeKey&) = default;
};
struct DarkModeKeyHash {
    std::size_t operator()(const DarkModeKey& k) const { return std::size_t(k.format) * 31 + k.samples; }
};

struct VitrelOutputTexturePipeline {
    gpu::BindGroupLayout layout;  // the view-target layout
    FinalPassShaders shaders;
    [[nodiscard]] gpu::CachedRenderPipelineDescriptor specialize(gpu::TextureFormat format) const;
};
struct VitrelDarkModePipeline {
    gpu::BindGroupLayout layout;
    FinalPassShaders shaders;
    [[nodiscard]] gpu::CachedRenderPipelineDescriptor specialize(DarkModeKey key) const;
};

struct OutputTexturePipelines : engine::SpecializedCache<gpu::TextureFormat, gpu::CachedRenderPipelineId> {};
struct DarkModePipelines : engine::SpecializedCache<DarkModeKey, gpu::CachedRenderPipelineId, DarkModeKeyHash> {};

struct VitrelOutputTexturePipelineId {
    gpu::CachedRenderPipelineId id;
};
struct VitrelDarkModePipelineId {
    gpu::CachedRenderPipelineId into_main;    // (rgba8unorm, the view's samples)
    gpu::CachedRenderPipelineId into_output;  // (output format, 1)
};

// Render world systems (prepare phase).
void prepare_output_texture_pipeline(engine::World& render_world);
void prepare_dark_mode_pipeline(engine::World& render_world);

}  // namespace qx::core::passes
