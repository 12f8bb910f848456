#pragma once
// Pool sizes for tests that order tasks on one worker.

#include "qx_engine/task_pool.hpp"

namespace qx::core::testing {

// One async compute worker and no other pool threads.
inline engine::TaskPoolOptions one_async_worker() {
    engine::TaskPoolOptions options;
    options.io = {0, 0, 0.0F};
    options.async_compute = {1, 1, 1.0F};
    options.compute = {0, 0, 0.0F};
    return options;
}

}  // namespace qx::core::testing
