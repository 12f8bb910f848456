#include "qx_gpu/pipeline_cache.hpp"

#include "gpu_log.hpp"
#include "qx_base/panic.hpp"
#include "qx_gpu/shader_compiler.hpp"

#include <variant>

namespace qx::gpu {

struct PipelineCache::State {
    Device device;
    std::shared_ptr<ShaderComposer> composer;
    SpawnTask spawn;

    struct Entry {
        PipelineStatus status = PipelineStatus::Creating;
        std::variant<std::monostate, RenderPipeline, ComputePipeline> pipeline;
        GpuError error;
    };
    mutable std::mutex mutex;
    mutable std::condition_variable changed;
    std::deque<Entry> entries;
    std::function<void()> on_done;

    template <class Pipeline>
    void finish(uint32_t index, const std::string& label, std::expected<Pipeline, GpuError> result) {
        std::function<void()> callback;
        {
            std::lock_guard lock(mutex);
            Entry& entry = entries[index];
            if (result) {
                entry.pipeline = std::move(*result);
                entry.status = PipelineStatus::Ready;
            } else {
                log()->error("pipeline \"{}\" failed: {}", label, result.error().message);
                entry.error = std::move(result.error());
                entry.status = PipelineStatus::Failed;
            }
            callback = on_done;
        }
        changed.notify_all();
        if (callback) callback();
    }

    uint32_t add_entry() {
        std::lock_guard lock(mutex);
        entries.emplace_back();
        return static_cast<uint32_t>(entries.size() - 1);
    }

    template <class Pipeline>
    std::expected<Pipeline, GpuError> wait(uint32_t index) const {
        std::unique_lock lock(mutex);
        QX_ASSERT(index < entries.size(), "unknown pipeline id {}", index);
        changed.wait(lock, [&] { return entries[index].status != PipelineStatus::Creating; });
        const Entry& entry = entries[index];
        if (entry.status == PipelineStatus::Failed) return std::unexpected(entry.error);
        return std::get<Pipeline>(entry.pipeline);
    }

    template <class Pipeline>
    Pipeline get(uint32_t index) const {
        std::lock_guard lock(mutex);
        QX_ASSERT(index < entries.size(), "unknown pipeline id {}", index);
        const Entry& entry = entries[index];
        return entry.status == PipelineStatus::Ready ? std::get<Pipeline>(entry.pipeline) : Pipeline{};
    }

    PipelineStatus status_of(uint32_t index) const {
        std::lock_guard lock(mutex);
        QX_ASSERT(index < entries.size(), "unknown pipeline id {}", index);
        return entries[index].status;
    }
};

std::expected<ShaderModule, GpuError> build_shader_module(const Device& device, const ShaderComposer& composer,
                                                          const ShaderStageDescriptor& stage, ShaderStage kind) {
    QX_ASSERT(stage.shader, "a pipeline stage without a shader");
    auto source = composer.compose(*stage.shader, stage.shader_defs, stage.entry_point);
    if (!source) return std::unexpected(GpuError{source.error().message});
    auto spirv = compile_glsl(*source, kind, stage.shader->name);
    if (!spirv) return std::unexpected(spirv.error());
    return device.create_shader_module(stage.shader->name, *spirv);
}

namespace {

std::expected<RenderPipeline, GpuError> create_render(const Device& device, const ShaderComposer& composer,
                                                      const CachedRenderPipelineDescriptor& descriptor) {
    auto vertex = build_shader_module(device, composer, descriptor.vertex.stage, ShaderStage::Vertex);
    if (!vertex) return std::unexpected(vertex.error());
    RenderPipelineDescriptor created{
        .label = descriptor.label,
        .layout = device.create_pipeline_layout({descriptor.label, descriptor.layout}),
        .vertex = {*vertex, descriptor.vertex.buffers},
        .primitive = descriptor.primitive,
        .depth_stencil = descriptor.depth_stencil,
        .multisample = descriptor.multisample};
    if (descriptor.fragment) {
        auto fragment = build_shader_module(device, composer, descriptor.fragment->stage, ShaderStage::Fragment);
        if (!fragment) return std::unexpected(fragment.error());
        created.fragment = FragmentState{*fragment, descriptor.fragment->targets};
    }
    return device.create_render_pipeline(created);
}

std::expected<ComputePipeline, GpuError> create_compute(const Device& device, const ShaderComposer& composer,
                                                        const CachedComputePipelineDescriptor& descriptor) {
    auto module = build_shader_module(device, composer, descriptor.stage, ShaderStage::Compute);
    if (!module) return std::unexpected(module.error());
    return device.create_compute_pipeline(
        {descriptor.label, device.create_pipeline_layout({descriptor.label, descriptor.layout}), *module});
}

// Runs one creation; a panic inside it (on a task worker, where panics unwind) still ends the
// entry as failed, so that nobody waits for it forever.
template <class Create>
auto guarded(const std::string& label, Create&& create) -> decltype(create()) {
    try {
        return create();
    } catch (const base::PanicUnwind& panic) {
        return std::unexpected(GpuError{fmt::format("pipeline \"{}\" panicked: {}", label, panic.message)});
    }
}

}  // namespace

PipelineCache::PipelineCache(Device device, std::shared_ptr<ShaderComposer> composer, SpawnTask spawn)
    : state_(std::make_shared<State>()) {
    state_->device = std::move(device);
    state_->composer = composer ? std::move(composer) : std::make_shared<ShaderComposer>();
    state_->spawn = std::move(spawn);
    QX_ASSERT(state_->spawn, "the pipeline cache needs a way to spawn tasks");
}

ShaderComposer& PipelineCache::composer() const { return *state_->composer; }

void PipelineCache::set_on_pipeline_done(std::function<void()> callback) {
    std::lock_guard lock(state_->mutex);
    state_->on_done = std::move(callback);
}

CachedRenderPipelineId PipelineCache::queue_render_pipeline(CachedRenderPipelineDescriptor descriptor) {
    uint32_t index = state_->add_entry();
    state_->spawn([state = state_, index, descriptor = std::move(descriptor)] {
        state->finish(index, descriptor.label, guarded(descriptor.label, [&] {
                          return create_render(state->device, *state->composer, descriptor);
                      }));
    });
    return {index};
}

CachedComputePipelineId PipelineCache::queue_compute_pipeline(CachedComputePipelineDescriptor descriptor) {
    uint32_t index = state_->add_entry();
    state_->spawn([state = state_, index, descriptor = std::move(descriptor)] {
        state->finish(index, descriptor.label, guarded(descriptor.label, [&] {
                          return create_compute(state->device, *state->composer, descriptor);
                      }));
    });
    return {index};
}

PipelineStatus PipelineCache::status(CachedRenderPipelineId id) const { return state_->status_of(id.value); }
PipelineStatus PipelineCache::status(CachedComputePipelineId id) const { return state_->status_of(id.value); }

RenderPipeline PipelineCache::get_render_pipeline(CachedRenderPipelineId id) const {
    return state_->get<RenderPipeline>(id.value);
}

ComputePipeline PipelineCache::get_compute_pipeline(CachedComputePipelineId id) const {
    return state_->get<ComputePipeline>(id.value);
}

std::expected<RenderPipeline, GpuError> PipelineCache::block_on_render_pipeline(CachedRenderPipelineId id) const {
    return state_->wait<RenderPipeline>(id.value);
}

std::expected<ComputePipeline, GpuError> PipelineCache::block_on_compute_pipeline(CachedComputePipelineId id) const {
    return state_->wait<ComputePipeline>(id.value);
}

}  // namespace qx::gpu
