// The process entry: build the application and run it. The run's exit request is not passed
// on: a normal end is status 0 (a panic ends the process with 101 before this returns).

#include "app/build_app.hpp"
#include "qx_engine/task_pool.hpp"

#include <chrono>
#include <cstdlib>
#include <span>

namespace {
// How long the end of the run waits for the workers' running tasks.
constexpr std::chrono::milliseconds WORKERS_GRACE{3000};
}  // namespace

int main(int argc, char** argv) {
    auto app = qx::core::app::build_app(std::span<const char* const>(argv, static_cast<std::size_t>(argc)));
    (void)app.run();
    // A worker held in a system call that never returns (a file on a hung mount) is not waited
    // for: the window state, the recent files and the log are already written, so the process
    // ends here, before destructors that the held task may still reach.
    if (!qx::engine::shut_down_task_pools(WORKERS_GRACE)) std::_Exit(0);
    return 0;
}
