/*
 * Meters upload bytes between resets. An upload asks acquire for a grant; when refused, it is
 * parked as a weak pointer and the event loop is woken, and the reset in the render schedule
 * zeroes the count and respawns what was parked. The count and the parked list share one mutex,
 * which is released before the wake and spawn callbacks run.
 */
#include "gpu_assets/rate_limit.hpp"

#include "gpu_assets/render_sets.hpp"
#include "qx_base/panic.hpp"
#include "qx_engine/app.hpp"
#include "qx_engine/task_pool.hpp"
#include "qx_render/render_app.hpp"
#include "qx_shell/window/event_loop.hpp"

#include <algorithm>

namespace qx::core::gpu_assets {

std::optional<std::uint64_t> upload_grant(std::uint64_t used, std::uint64_t granularity, std::uint64_t wanted) {
    // The count can pass the budget, because a first grant may be larger than it; a plain unsigned
    // subtraction would then wrap.
    const std::uint64_t left = used < UPLOAD_FRAME_BUDGET ? UPLOAD_FRAME_BUDGET - used : 0;
    const std::uint64_t budget = std::min(left, UPLOAD_CHUNK_CAP);
    // Rounds down to whole units, then raises the result to at least one: with a budget of 10 and
    // units of 4, wanting 20 grants 8, wanting 6 grants 6 and wanting 3 grants 4.
    std::uint64_t grant = budget / granularity * granularity;
    grant = std::max(std::min(grant, wanted), granularity);
    // Only a unit larger than the budget gets here with too much. It is refused once bytes are
    // used, but granted at zero, so such an upload still advances after a reset.
    if (used > 0 && grant > budget) return std::nullopt;
    return grant;
}

VitrelGpuUploadRateLimiter::VitrelGpuUploadRateLimiter(Wake wake, Spawn spawn) : state_(std::make_shared<State>()) {
    state_->wake = std::move(wake);
    state_->spawn = std::move(spawn);
}

std::optional<std::uint64_t> VitrelGpuUploadRateLimiter::acquire(std::uint64_t granularity, std::uint64_t wanted,
                                                                 std::weak_ptr<ResumableUpload> waiter) const {
    QX_ASSERT(granularity >= 1 && wanted >= 1, "upload grant of {} bytes in units of {}", wanted, granularity);
    {
        std::lock_guard lock(state_->mutex);
        if (const auto grant = upload_grant(state_->used, granularity, wanted)) {
            state_->used += *grant;
            return grant;
        }
        // Parked before the wake-up, so the reset that the wake-up brings always finds it.
        state_->parked.push_back(std::move(waiter));
    }
    wake();
    return std::nullopt;
}

void VitrelGpuUploadRateLimiter::reset() const {
    std::vector<std::weak_ptr<ResumableUpload>> parked;
    {
        std::lock_guard lock(state_->mutex);
        state_->used = 0;
        // Taking the whole list lets an upload that is refused again park for the next reset
        // instead of extending this loop.
        parked.swap(state_->parked);
    }
    for (auto& upload : parked) {
        if (!upload.expired()) spawn(std::move(upload)).detach();
    }
}

engine::Task<void> VitrelGpuUploadRateLimiter::spawn(std::weak_ptr<ResumableUpload> upload) const {
    return state_->spawn(std::move(upload));
}

void VitrelGpuUploadRateLimiter::wake() const {
    if (state_->wake) state_->wake();
}

std::uint64_t VitrelGpuUploadRateLimiter::bytes_used() const {
    std::lock_guard lock(state_->mutex);
    return state_->used;
}

// Includes uploads that have expired since parking; they are dropped at the next reset.
std::size_t VitrelGpuUploadRateLimiter::parked_count() const {
    std::lock_guard lock(state_->mutex);
    return state_->parked.size();
}

engine::Task<void> VitrelGpuUploadRateLimiter::spawn_on_async_compute_pool(std::weak_ptr<ResumableUpload> upload) {
    auto* pool = engine::AsyncComputeTaskPool::try_get();
    QX_ASSERT(pool != nullptr, "uploads need the async-compute task pool");
    return pool->spawn_with_priority(UPLOAD_TASK_PRIORITY, [upload = std::move(upload)] {
        // The task holds a weak pointer while queued, so an upload dropped by its owner ends here
        // without running; the locked pointer keeps it alive through resume.
        if (auto alive = upload.lock()) alive->resume();
    });
}

void reset_limiter(engine::Res<VitrelGpuUploadRateLimiter> limiter) { limiter->reset(); }

void VitrelRateLimitPlugin::build(engine::App& app) {
    // The proxy must be in the main world before this plugin is built.
    const auto* proxy = app.world().get_resource<shell::EventLoopProxy>();
    QX_ASSERT(proxy != nullptr, "the upload rate limiter needs the event loop's proxy");
    // A wake-up the loop can no longer receive is dropped by the proxy.
    VitrelGpuUploadRateLimiter limiter([proxy = *proxy] { (void)proxy.send_wake(); });
    render::render_app(app).with_world([&](engine::World& w) { w.insert_resource(limiter); });
    render::render_app(app).add_systems(render::RenderSet::Render{},
                                        engine::system(reset_limiter).in_set<VitrelRenderSet::PostRender>());
}

}  // namespace qx::core::gpu_assets
