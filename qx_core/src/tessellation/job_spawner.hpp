#pragma once
// The SpawnTessellationJob of a load: each batch the capture device hands over becomes a detached
// tessellation job on a task pool.

#include "capture/batch_recorder.hpp"
#include "tessellation/tessellation_job.hpp"

#include <cstdint>
#include <functional>
#include <memory>

namespace qx::engine {
class TaskPool;
}

namespace qx::core::tessellation {

// Spawns each batch's job on `pool`, detached and tagged with its page (the pool's page tag);
// `page_rect` gives the rectangle of a page.
capture::SpawnTessellationJob tessellation_spawner(std::shared_ptr<TessellationShared> shared, engine::TaskPool& pool,
                                                   std::function<PageRect(std::uint64_t)> page_rect);

}  // namespace qx::core::tessellation
