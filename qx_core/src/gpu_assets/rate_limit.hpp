#pragma once
// The GPU upload rate limiter: one budget shared by every upload task, 256 MiB per rendered
// frame, granted in pieces of at most 1 MiB (a single unit larger than that only while nothing
// was granted since the last reset).
//
//   auto grant = limiter.acquire(row_bytes, rows_left * row_bytes, weak_self);
//   if (!grant) return;   // parked: the next reset requeues `weak_self`, this worker is free
//
// Our tasks cannot suspend, so an upload that finds the budget spent does not wait on its worker:
// `acquire` parks the upload (a ResumableUpload, held weakly) and sends one wake-up so that the
// event loop runs a frame; `reset_limiter`, after the render step of every render-world frame,
// zeroes the counter and hands every parked upload that still exists to the spawn function again
// (by default a task at UPLOAD_TASK_PRIORITY on the async-compute pool; the first run of every
// upload goes through it too). An upload whose owner
// dropped it while parked is simply gone: it is never resumed and never writes again.
//
// Threads: acquire from any thread, reset from the render thread. The mutex guards the counter
// and the parked list for the arithmetic of one grant or one reset; it is never held while
// waking, requeueing or writing.

#include "qx_engine/plugin.hpp"
#include "qx_engine/system_param.hpp"
#include "qx_engine/task.hpp"

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

namespace qx::core::gpu_assets {

inline constexpr std::uint64_t UPLOAD_FRAME_BUDGET = 268'435'456;  // 256 MiB
inline constexpr std::uint64_t UPLOAD_CHUNK_CAP = 1'048'576;       // 1 MiB
// Uploads run before every page task (page tasks are below every priority task).
inline constexpr std::int64_t UPLOAD_TASK_PRIORITY = 32;

// An upload that can stop at a budget wait and go on later on another worker.
// Its owner cancels it before letting go: a run that starts later (a worker may still hold it
// for a moment after parking) then returns at once without writing.
class ResumableUpload {
public:
    virtual ~ResumableUpload() = default;
    virtual void resume() = 0;  // on a worker; never on two workers at once
    void cancel() { cancelled_.store(true, std::memory_order_release); }
    [[nodiscard]] bool cancelled() const { return cancelled_.load(std::memory_order_acquire); }

private:
    std::atomic<bool> cancelled_{false};
};

// The grant for `wanted` bytes in units of `granularity` (both at least 1) with `used` bytes
// already granted, or none when the caller must wait for the next reset.
std::optional<std::uint64_t> upload_grant(std::uint64_t used, std::uint64_t granularity, std::uint64_t wanted);

class VitrelGpuUploadRateLimiter {
public:
    using Wake = std::function<void()>;
    // Runs an upload (if it still exists) later on some worker; dropping the handle unqueues it.
    using Spawn = std::function<engine::Task<void>(std::weak_ptr<ResumableUpload>)>;

    // A handle: copies share one state. `wake` asks the event loop for a frame.
    explicit VitrelGpuUploadRateLimiter(Wake wake, Spawn spawn = spawn_on_async_compute_pool);

    // Grants and counts bytes, or parks `waiter` until the next reset and sends one wake-up.
    std::optional<std::uint64_t> acquire(std::uint64_t granularity, std::uint64_t wanted,
                                         std::weak_ptr<ResumableUpload> waiter) const;
    // Zeroes the counter and spawns every parked upload that still exists again.
    void reset() const;
    engine::Task<void> spawn(std::weak_ptr<ResumableUpload> upload) const;
    void wake() const;  // what an upload does when it ends, so that its result is collected

    [[nodiscard]] std::uint64_t bytes_used() const;
    [[nodiscard]] std::size_t parked_count() const;  // parked uploads, alive or not

    static engine::Task<void> spawn_on_async_compute_pool(std::weak_ptr<ResumableUpload> upload);

private:
    struct State {
        Wake wake;
        Spawn spawn;
        mutable std::mutex mutex;
        std::uint64_t used = 0;                              // guarded by mutex
        std::vector<std::weak_ptr<ResumableUpload>> parked;  // guarded by mutex
    };
    std::shared_ptr<State> state_;
};

// Render-world system in VitrelRenderSet::PostRender.
void reset_limiter(engine::Res<VitrelGpuUploadRateLimiter> limiter);

// Copies the main world's event-loop proxy into a new limiter in the render world and adds
// reset_limiter after the render system.
struct VitrelRateLimitPlugin final : engine::Plugin {
    void build(engine::App& app) override;
};

}  // namespace qx::core::gpu_assets
