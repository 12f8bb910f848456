/*
 * Compiles render and compute pipelines on spawned tasks and gives callers ids they can poll or
 * block on. Queueing appends an entry and launches a job; the job composes the GLSL, compiles it
 * to SPIR-V, creates the pipeline and records the result, which wakes waiting threads. A
 * compilation queued ahead of need can be launched a second time at higher urgency, and an atomic
 * claim decides which task runs it. The mutex guards the entries and the completion callback, and
 * it is released before tasks are spawned or the callback runs.
 */
#include "qx_gpu/pipeline_cache.hpp"

#include "gpu_log.hpp"
#include "qx_base/panic.hpp"
#include "qx_gpu/shader_compiler.hpp"

#include <atomic>
#include <variant>

namespace qx::gpu {

namespace {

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

// Shared between the cache and its tasks, so a running task keeps it alive after the PipelineCache
// is gone. The constructor fills in device, composer and spawn before any task exists; they are
// read afterwards without the lock.
struct PipelineCache::State {
    Device device;
    std::shared_ptr<ShaderComposer> composer;
    SpawnTask spawn;

    // One compilation; the tasks that may run it share it, and the first to claim it runs it.
    struct Job {
        std::atomic<bool> claimed{false};
        // Takes the State as an argument instead of capturing it: an entry may own the job, and a
        // captured shared pointer would form a cycle.
        std::function<void(State&)> body;
    };
    struct Entry {
        // Leaves Creating once, in finish(), because the claim lets the body run a single time.
        PipelineStatus status = PipelineStatus::Creating;
        // Stays monostate until success. The queueing function fixes which alternative is stored,
        // so the id must be read back as the same kind.
        std::variant<std::monostate, RenderPipeline, ComputePipeline> pipeline;
        GpuError error;
        std::shared_ptr<Job> job;  // while the compilation may still be asked for as needed
    };
    mutable std::mutex mutex;
    mutable std::condition_variable changed;
    // The index is the pipeline id. Entries are appended and not erased, so an id stays valid for
    // as long as the State lives.
    std::deque<Entry> entries;
    std::function<void()> on_done;

    // Records the outcome, then wakes waiters. The callback is copied under the lock and called
    // after it is released, so it may call back into the cache without deadlocking on the mutex.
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
            // A compilation queued ahead of need keeps its job until something asks for the
            // pipeline: nothing draws with it before, so nothing waits for its end.
            const bool asked_for = entry.job == nullptr;
            // The running task holds its own reference to the job, so dropping this one does not
            // destroy the body that is executing. Later need() calls find null and launch nothing.
            entry.job.reset();
            if (asked_for) callback = on_done;
        }
        // One condition variable serves all entries, so every waiter must wake and check its own.
        changed.notify_all();
        if (callback) callback();
    }

    static void launch(const std::shared_ptr<State>& state, std::shared_ptr<Job> job, CompileUrgency urgency) {
        state->spawn(
            [state, job = std::move(job)] {
                // exchange returns the old value: the first task sees false and runs the body, a
                // second one sees true and does nothing.
                if (!job->claimed.exchange(true)) job->body(*state);
            },
            urgency);
    }

    // Queues `create(state)` (an expected pipeline) as the compilation of a new entry.
    template <class Create>
    static uint32_t queue(const std::shared_ptr<State>& state, std::string label, Create create,
                          CompileUrgency urgency) {
        auto job = std::make_shared<Job>();
        uint32_t index = 0;
        {
            std::lock_guard lock(state->mutex);
            // The size before the append is the new index, so the first pipeline gets id 0.
            index = static_cast<uint32_t>(state->entries.size());
            job->body = [index, label = std::move(label), create = std::move(create)](State& s) {
                s.finish(index, label, guarded(label, [&] { return create(s); }));
            };
            state->entries.emplace_back();
            // Only a compilation queued ahead of need is ever asked for again.
            if (urgency == CompileUrgency::AheadOfNeed) state->entries.back().job = job;
        }
        // Launched with the lock released, because finish() takes the same mutex and a spawn that
        // ran the task at once would deadlock.
        launch(state, std::move(job), urgency);
        return index;
    }

    // A compilation queued ahead of need and not started yet is asked for again as needed, once.
    static void need(const std::shared_ptr<State>& state, uint32_t index) {
        std::shared_ptr<Job> job;
        {
            std::lock_guard lock(state->mutex);
            QX_ASSERT(index < state->entries.size(), "unknown pipeline id {}", index);
            // Moving the pointer out leaves null behind. That limits the relaunch to one, and it
            // tells finish() that somebody asked, so the callback will run.
            job = std::move(state->entries[index].job);
        }
        // A claimed job is already running or done, so a second task would be pointless. If it is
        // claimed just after this check, the exchange in launch() still stops a double run.
        if (job && !job->claimed.load()) launch(state, std::move(job), CompileUrgency::Needed);
    }

    // Blocks until the entry leaves Creating, then returns a copy of the pipeline or of the stored
    // error.
    template <class Pipeline>
    std::expected<Pipeline, GpuError> wait(uint32_t index) const {
        std::unique_lock lock(mutex);
        QX_ASSERT(index < entries.size(), "unknown pipeline id {}", index);
        changed.wait(lock, [&] { return entries[index].status != PipelineStatus::Creating; });
        const Entry& entry = entries[index];
        if (entry.status == PipelineStatus::Failed) return std::unexpected(entry.error);
        return std::get<Pipeline>(entry.pipeline);
    }

    // Does not block. Creating and Failed both give an empty pipeline; status_of() tells them
    // apart.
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

// Composes, compiles and creates one stage's module, stopping at the first step that fails. A
// compose error is repackaged as a GpuError with the same message, so callers handle a single
// error type.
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
    // The fragment stage is optional; without it the pipeline is created from the vertex stage
    // alone.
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

}  // namespace

PipelineCache::PipelineCache(Device device, std::shared_ptr<ShaderComposer> composer, SpawnTask spawn)
    : state_(std::make_shared<State>()) {
    state_->device = std::move(device);
    // A null composer is replaced by an empty one, so composer() and the jobs can dereference it
    // unchecked.
    state_->composer = composer ? std::move(composer) : std::make_shared<ShaderComposer>();
    state_->spawn = std::move(spawn);
    // Checks the stored member, since the parameter has been moved from.
    QX_ASSERT(state_->spawn, "the pipeline cache needs a way to spawn tasks");
}

ShaderComposer& PipelineCache::composer() const { return *state_->composer; }

// A compilation that finishes at the same moment may already have copied the previous callback and
// can still call it after this returns.
void PipelineCache::set_on_pipeline_done(std::function<void()> callback) {
    std::lock_guard lock(state_->mutex);
    state_->on_done = std::move(callback);
}

CachedRenderPipelineId PipelineCache::queue_render_pipeline(CachedRenderPipelineDescriptor descriptor,
                                                            CompileUrgency urgency) {
    // Copied out first, because the next statement moves the descriptor into the job.
    std::string label = descriptor.label;
    return {State::queue(state_, std::move(label), [descriptor = std::move(descriptor)](State& state) {
        return create_render(state.device, *state.composer, descriptor);
    }, urgency)};
}

CachedComputePipelineId PipelineCache::queue_compute_pipeline(CachedComputePipelineDescriptor descriptor,
                                                              CompileUrgency urgency) {
    std::string label = descriptor.label;
    return {State::queue(state_, std::move(label), [descriptor = std::move(descriptor)](State& state) {
        return create_compute(state.device, *state.composer, descriptor);
    }, urgency)};
}

PipelineStatus PipelineCache::status(CachedRenderPipelineId id) const { return state_->status_of(id.value); }
PipelineStatus PipelineCache::status(CachedComputePipelineId id) const { return state_->status_of(id.value); }

// Returns an empty pipeline until it is ready. The first such call on an entry queued ahead of
// need also raises its urgency; a failed entry is not retried.
RenderPipeline PipelineCache::get_render_pipeline(CachedRenderPipelineId id) const {
    auto pipeline = state_->get<RenderPipeline>(id.value);
    if (!pipeline) State::need(state_, id.value);
    return pipeline;
}

ComputePipeline PipelineCache::get_compute_pipeline(CachedComputePipelineId id) const {
    auto pipeline = state_->get<ComputePipeline>(id.value);
    if (!pipeline) State::need(state_, id.value);
    return pipeline;
}

std::expected<RenderPipeline, GpuError> PipelineCache::block_on_render_pipeline(CachedRenderPipelineId id) const {
    // Must come before the wait, or the caller would block on a compilation still queued at the
    // lower urgency.
    State::need(state_, id.value);
    return state_->wait<RenderPipeline>(id.value);
}

std::expected<ComputePipeline, GpuError> PipelineCache::block_on_compute_pipeline(CachedComputePipelineId id) const {
    State::need(state_, id.value);
    return state_->wait<ComputePipeline>(id.value);
}

}  // namespace qx::gpu
