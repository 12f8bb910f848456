#pragma once
// The pipeline cache: render and compute pipelines described with GLSL sources and shader defines,
// composed, compiled and created on background tasks.
//
// Usage: queue a descriptor, keep the id, look the pipeline up every frame (null until ready), or
// block on it. Every compilation, successful or not, ends by calling the completion callback on
// the task's thread (the render plugin uses it to wake the event loop). Failures are logged with
// the module name and line and leave the id failed; blocking on a failed id returns its error.
//
// A pipeline queued ahead of need (compiled before anything draws with it) waits as work for
// idle workers; the first look-up or wait while its compilation has not started asks for it
// again as needed, and whichever of the two tasks runs first compiles it.
//
// Threads: tasks run through the spawn function given at construction (the async-compute pool in
// the application); every member may be called from any thread.

#include "qx_gpu/device.hpp"
#include "qx_gpu/shader_composer.hpp"
#include "qx_gpu/shader_defs.hpp"

#include <condition_variable>
#include <deque>
#include <expected>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

namespace qx::gpu {

struct ShaderStageDescriptor {
    std::shared_ptr<const ShaderSource> shader;
    std::string entry_point = "main";
    std::vector<ShaderDef> shader_defs{};
};

struct CachedVertexState {
    ShaderStageDescriptor stage;
    std::vector<VertexBufferLayout> buffers;
};

struct CachedFragmentState {
    ShaderStageDescriptor stage;
    std::vector<std::optional<ColorTargetState>> targets;
};

struct CachedRenderPipelineDescriptor {
    std::string label;
    std::vector<BindGroupLayout> layout;  // group 0, 1, ...
    CachedVertexState vertex;
    PrimitiveState primitive{};
    std::optional<DepthStencilState> depth_stencil{};
    MultisampleState multisample{};
    std::optional<CachedFragmentState> fragment;
};

struct CachedComputePipelineDescriptor {
    std::string label;
    std::vector<BindGroupLayout> layout;
    ShaderStageDescriptor stage;
};

struct CachedRenderPipelineId {
    uint32_t value = 0;
    bool operator==(const CachedRenderPipelineId&) const = default;
};

struct CachedComputePipelineId {
    uint32_t value = 0;
    bool operator==(const CachedComputePipelineId&) const = default;
};

enum class PipelineStatus : uint8_t { Creating, Ready, Failed };

// Needed: something draws with the pipeline now. AheadOfNeed: nothing asked for it yet.
enum class CompileUrgency : uint8_t { Needed, AheadOfNeed };

using SpawnTask = std::function<void(std::function<void()>, CompileUrgency)>;

class PipelineCache {
public:
    PipelineCache(Device device, std::shared_ptr<ShaderComposer> composer, SpawnTask spawn);

    ShaderComposer& composer() const;
    // Replaces the callback run after each compilation that something asked for (any thread): one
    // queued as needed, or one queued ahead of need and looked up or waited for before its end.
    void set_on_pipeline_done(std::function<void()> callback);

    CachedRenderPipelineId queue_render_pipeline(CachedRenderPipelineDescriptor descriptor,
                                                 CompileUrgency urgency = CompileUrgency::Needed);
    CachedComputePipelineId queue_compute_pipeline(CachedComputePipelineDescriptor descriptor,
                                                   CompileUrgency urgency = CompileUrgency::Needed);

    PipelineStatus status(CachedRenderPipelineId id) const;
    PipelineStatus status(CachedComputePipelineId id) const;
    // Null unless ready; a pipeline queued ahead of need becomes needed.
    RenderPipeline get_render_pipeline(CachedRenderPipelineId id) const;
    ComputePipeline get_compute_pipeline(CachedComputePipelineId id) const;
    // Wait until the pipeline is ready or has failed (a pipeline queued ahead of need becomes needed).
    std::expected<RenderPipeline, GpuError> block_on_render_pipeline(CachedRenderPipelineId id) const;
    std::expected<ComputePipeline, GpuError> block_on_compute_pipeline(CachedComputePipelineId id) const;

    struct State;

private:
    std::shared_ptr<State> state_;
};

// Composes and compiles one stage to a shader module; the error names the module and line.
std::expected<ShaderModule, GpuError> build_shader_module(const Device& device, const ShaderComposer& composer,
                                                          const ShaderStageDescriptor& stage, ShaderStage kind);

}  // namespace qx::gpu
