/*
 * Wraps a load's shared state into a callback that turns each captured batch into a detached pool
 * task; the pool is held by reference and must outlive the callback.
 */
#include "tessellation/job_spawner.hpp"

#include "qx_engine/task_pool.hpp"

namespace qx::core::tessellation {

capture::SpawnTessellationJob tessellation_spawner(std::shared_ptr<TessellationShared> shared, engine::TaskPool& pool,
                                                   std::function<PageRect(std::uint64_t)> page_rect) {
    return [shared = std::move(shared), &pool, page_rect = std::move(page_rect)](std::uint64_t page,
                                                                                  capture::CaptureBatch batch) {
        TessellationJob job{shared, std::move(batch), page, page_rect(page)};
        // The shared pointer keeps the lambda copyable and lets its const call operator move the
        // job out, so the task may run once.
        pool.spawn_for_page(page, [job = std::make_shared<TessellationJob>(std::move(job))] {
               run_tessellation_job(std::move(*job));
           }).detach();
    };
}

}  // namespace qx::core::tessellation
