/*
 * Splits the processors among the engine's task pools, giving async compute the growing share.
 */
#include "app/task_pool_budget.hpp"

#include <algorithm>

namespace qx::core::app {

engine::TaskPoolOptions task_pool_budget(std::size_t processors) {
    engine::TaskPoolOptions options;
    options.min_total_threads = 4;
    options.max_total_threads = std::max<std::size_t>(processors, 4);
    options.io = {0, 0, 0.0f};
    // Eight processors give a maximum of 6; for 0 or 1 the test keeps the unsigned subtraction
    // from wrapping.
    options.async_compute = {2, std::max<std::size_t>(processors >= 2 ? processors - 2 : 0, 2), 1.0f};
    options.compute = {2, 2, 1.0f};
    return options;
}

}  // namespace qx::core::app
