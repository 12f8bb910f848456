#pragma once
// The program's thread budget for the framework's task pools.

#include "qx_engine/task_pool.hpp"

#include <cstddef>

namespace qx::core::app {

// For `processors` logical processors (0: not reported): at least 4 threads in total; no I/O
// threads; async compute max(n - 2, 2); compute 2.
engine::TaskPoolOptions task_pool_budget(std::size_t processors);

}  // namespace qx::core::app
