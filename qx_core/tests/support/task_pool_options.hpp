#pragma once
// Pool sizes for tests that order tasks on few workers.

#include "qx_engine/task_pool.hpp"

#include <cstddef>

namespace qx::core::testing {

// `count` async compute workers and no other pool threads.
inline engine::TaskPoolOptions async_workers(std::size_t count) {
    engine::TaskPoolOptions options;
    options.io = {0, 0, 0.0F};
    options.async_compute = {count, count, 1.0F};
    options.compute = {0, 0, 0.0F};
    return options;
}

// One async compute worker and no other pool threads.
inline engine::TaskPoolOptions one_async_worker() { return async_workers(1); }

}  // namespace qx::core::testing
