/*
 * Runs a task's body, turns an exception that escapes it into a stored failure, then marks the
 * record finished and wakes its waiters.
 */
#include "qx_engine/task.hpp"

#include <fmt/format.h>

#include <exception>

namespace qx::engine {

void TaskRecord::execute() {
    {
        base::PanicCatchScope isolate;
        try {
            invoke();
        } catch (const base::PanicUnwind& unwind) {
            // Already reported by the panic itself.
            store_failure({TaskFailure::Kind::Panicked, unwind.message});
        } catch (const std::exception& error) {
            auto message = fmt::format("task threw an exception: {}", error.what());
            base::report_panic(message, spawned_at_);
            store_failure({TaskFailure::Kind::Panicked, std::move(message)});
        } catch (...) {
            std::string message = "task threw an unknown exception";
            base::report_panic(message, spawned_at_);
            store_failure({TaskFailure::Kind::Panicked, std::move(message)});
        }
    }
    // The release order lets a waiter that loads Finished with acquire also see everything written
    // before it. Storing must precede notifying, or a woken waiter would find the old state and
    // sleep on.
    state_.store(State::Finished, std::memory_order_release);
    state_.notify_all();
}

}  // namespace qx::engine
