#pragma once
// The animated page effect ("dezari"): its pipeline, the per-view pipeline id, the effect's clock
// and its pass.
//   - VitrelDezariPipeline (render world): the view layout (group 0) and the view-target layout
//     (group 1); one pipeline per sample count (dezari.glsl: four vertices as a triangle strip,
//     rgba8unorm without blending, no depth).
//   - prepare_dezari_pipeline (prepare phase): every view whose effect runs gets
//     VitrelDezariPipelineId for its sample count; other views get none.
//   - EffectInstant (render world): the one instant of the render frame from which the clock is
//     read, so that the window and every tile of a screenshot show the same moment.
//   - force_redraw_if_dezari (main world, Last): one redraw request per frame while any camera's
//     effect runs.
//   - run_dezari_pass: "VitrelDezariPass", the main texture into the other main texture through
//     the camera viewport; nothing when the pipeline is not ready.

#include "gpu_assets/material_shaders.hpp"
#include "qx_engine/keyed_pipeline_cache.hpp"
#include "qx_engine/world.hpp"
#include "qx_gpu/pipeline_cache.hpp"
#include "qx_render/camera.hpp"
#include "qx_render/render_graph.hpp"

#include <chrono>
#include <cstdint>
#include <memory>

namespace qx::core::passes {

inline constexpr gpu_assets::ShaderHandle DEZARI_SHADER{0x7e1b'0108};

struct VitrelDezariPipeline {
    gpu::BindGroupLayout view;    // VitrelViewLayout
    gpu::BindGroupLayout target;  // VitrelViewTargetLayout
    std::shared_ptr<const gpu::ShaderSource> shader;
    [[nodiscard]] gpu::CachedRenderPipelineDescriptor specialize(std::uint32_t samples) const;
};

struct DezariPipelines : engine::SpecializedCache<std::uint32_t, gpu::CachedRenderPipelineId> {};

struct VitrelDezariPipelineId {
    gpu::CachedRenderPipelineId id;
};

struct EffectInstant {
    std::chrono::steady_clock::time_point now;
};

// Render world systems.
void stamp_effect_instant(engine::World& render_world);     // first thing of the prepare phase
void prepare_dezari_pipeline(engine::World& render_world);  // RenderSet::PrepareResources
// Main world system (Last).
void force_redraw_if_dezari(engine::World& main_world);

// The effect's clock for this render frame: EffectInstant when present, else the current instant.
std::uint32_t effect_clock_now(const engine::World& render_world, std::chrono::steady_clock::time_point start);

struct DezariPassInputs {
    const render::ExtractedCamera& camera;
    const gpu::TextureView& target;  // the other main texture
    const gpu::BindGroup& view;
    std::uint32_t view_offset = 0;
    const gpu::BindGroup& view_target;  // the main texture
    std::uint32_t background = 0;       // packed first vertex index
    std::chrono::steady_clock::time_point start;
};
// Records "VitrelDezariPass" when the view carries a ready pipeline; returns whether it did.
bool run_dezari_pass(render::RenderContext& context, engine::World& render_world, engine::Entity view,
                     const DezariPassInputs& in);

inline constexpr const char* DEZARI_PASS_LABEL = "VitrelDezariPass";

}  // namespace qx::core::passes
