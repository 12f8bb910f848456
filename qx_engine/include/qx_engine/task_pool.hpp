#pragma once
// Task pools: worker threads over one TaskExecutor each, and the program's three pools.
//
//   auto& pool = AsyncComputeTaskPool::get();             // panics when not set up
//   auto task = pool.spawn([] { return load(); });         // priority 0
//   pool.spawn_with_priority(64, compile_pipeline).detach();
//   pool.spawn_for_page(page, tessellate).detach();        // nearest the focus page first
//   set_focus_page(current_page);                          // of the async compute pool
//   pool.scope([&](TaskScope& s) { for (auto& c : chunks) s.spawn([&c] { work(c); }); });
//
// Usage rules: a pool's threads are joined when the pool shuts down (at the latest when the
// application that set up the pools is destroyed); tasks still waiting then are cancelled. A
// pool may have no threads: its tasks then run only when someone waits for them.
// Index: [TaskPool] [TaskScope] [Options and the three pools]

#include "qx_engine/task.hpp"
#include "qx_engine/task_executor.hpp"

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <expected>
#include <memory>
#include <mutex>
#include <optional>
#include <source_location>
#include <string>
#include <thread>
#include <type_traits>
#include <vector>

namespace qx::engine {

class TaskScope;

// ---- [TaskPool] --------------------------------------------------------------------------------

class TaskPool {
public:
    TaskPool(std::string name, std::size_t threads);  // starts the workers
    ~TaskPool();                                       // shutdown()
    TaskPool(const TaskPool&) = delete;
    TaskPool& operator=(const TaskPool&) = delete;

    template <class F>
    auto spawn(F body, std::source_location at = std::source_location::current()) {  // priority 0
        return spawn_as(TaskPriority::by_priority(FRAMEWORK_TASK_PRIORITY), std::move(body), at);
    }
    template <class F>
    auto spawn_with_priority(std::int64_t priority, F body,
                             std::source_location at = std::source_location::current()) {
        return spawn_as(TaskPriority::by_priority(priority), std::move(body), at);
    }
    template <class F>
    auto spawn_for_page(std::uint64_t page, F body,
                        std::source_location at = std::source_location::current()) {
        return spawn_as(TaskPriority::by_page(page), std::move(body), at);
    }
    // Work ahead of need: runs only when no priority or page task waits.
    template <class F>
    auto spawn_when_idle(std::int64_t priority, F body, std::source_location at = std::source_location::current()) {
        return spawn_as(TaskPriority::when_idle(priority), std::move(body), at);
    }
    template <class F>
    Task<std::invoke_result_t<F&>> spawn_as(TaskPriority priority, F body,
                                           std::source_location at = std::source_location::current()) {
        using T = std::invoke_result_t<F&>;
        auto record = std::make_shared<TypedTaskRecord<T>>(std::move(body), at);
        submit(record, priority);
        return Task<T>(std::move(record));
    }

    // Runs `body(scope)`, then waits for every task spawned on the scope; tasks no worker has
    // started are run by the calling thread. The first failure among them, if any, is returned.
    template <class F>
    std::expected<void, TaskFailure> scope(F&& body);

    void set_focus_page(std::uint64_t page) { executor_->set_focus_page(page); }  // page tasks aim here
    [[nodiscard]] std::uint64_t focus_page() const { return executor_->focus_page(); }  // 2^63 until set
    [[nodiscard]] std::size_t thread_num() const { return threads_.size(); }
    [[nodiscard]] const std::string& name() const { return name_; }
    [[nodiscard]] bool is_worker_thread() const;  // the calling thread is one of this pool's
    TaskExecutor& executor() { return *executor_; }
    void shutdown();  // stops and joins the workers, cancels what still waits; idempotent
    // shutdown(), but waits at most `grace` for the running tasks to end. When a worker is still
    // busy then (a task held in a system call that never returns), every worker is left running
    // detached, the executor kept alive for them, and the result is false. Idempotent: a later
    // call does nothing and gives true.
    bool shutdown_within(std::chrono::milliseconds grace);

private:
    // How many workers have left their loop; shared with them, so an abandoned one still ends safely.
    struct WorkerEnds {
        std::mutex mutex;
        std::condition_variable ended;
        std::size_t count = 0;  // guarded by mutex
    };

    void submit(std::shared_ptr<TaskRecord> record, TaskPriority priority);
    bool stop_workers(std::optional<std::chrono::milliseconds> grace);

    std::string name_;
    std::shared_ptr<TaskExecutor> executor_;  // shared with the workers
    std::shared_ptr<WorkerEnds> ends_;
    std::vector<std::thread> threads_;
    std::atomic<bool> shut_down_{false};
};

// ---- [TaskScope] -------------------------------------------------------------------------------

class TaskScope {
public:
    explicit TaskScope(TaskPool& pool) : pool_(&pool) {}
    ~TaskScope() { (void)wait_all(); }  // scoped tasks borrow from the caller: never leave early
    TaskScope(const TaskScope&) = delete;
    TaskScope& operator=(const TaskScope&) = delete;
    template <class F>
    void spawn(F body, TaskPriority priority = TaskPriority::by_priority(FRAMEWORK_TASK_PRIORITY),
               std::source_location at = std::source_location::current()) {
        tasks_.push_back(pool_->spawn_as(priority, std::move(body), at));
    }
    std::expected<void, TaskFailure> wait_all();  // in spawn order

private:
    TaskPool* pool_;
    std::vector<Task<void>> tasks_;
};

template <class F>
std::expected<void, TaskFailure> TaskPool::scope(F&& body) {
    TaskScope scope(*this);
    body(scope);
    return scope.wait_all();
}

// ---- [Options and the three pools] -------------------------------------------------------------

// How many threads one pool gets of the total.
struct TaskPoolThreadAssignmentPolicy {
    std::size_t min_threads = 0;
    std::size_t max_threads = SIZE_MAX;
    float percent = 0.0f;  // share of the total, 0..1
    // share of total, rounded to nearest, at most `remaining`, clamped to [min, max]
    [[nodiscard]] std::size_t threads_for(std::size_t remaining, std::size_t total) const;
};

// The budget of all three pools; sizes are given out in the order I/O, async compute, compute.
struct TaskPoolOptions {
    std::size_t min_total_threads = 1;
    std::size_t max_total_threads = SIZE_MAX;
    TaskPoolThreadAssignmentPolicy io{1, 4, 0.25f};
    TaskPoolThreadAssignmentPolicy async_compute{1, 4, 0.25f};
    TaskPoolThreadAssignmentPolicy compute{1, SIZE_MAX, 1.0f};

    struct Sizes {
        std::size_t total, io, async_compute, compute;
        friend bool operator==(const Sizes&, const Sizes&) = default;
    };
    [[nodiscard]] Sizes sizes_for(std::size_t processors) const;  // the thread count of each pool
};

// Owner of the three process-wide pools while alive (held by TaskPoolPlugin as a resource).
// A second owner made while the pools exist shares them (its options are ignored); the last
// owner to go shuts them down.
class TaskPools {
public:
    explicit TaskPools(const TaskPoolOptions& options,
                       std::size_t processors = std::thread::hardware_concurrency());
    ~TaskPools();
    TaskPools(TaskPools&& other) noexcept : owns_(std::exchange(other.owns_, false)) {}
    TaskPools& operator=(TaskPools&&) = delete;

private:
    bool owns_ = true;
};

enum class PoolKind { Io, AsyncCompute, Compute };
TaskPool* try_get_pool(PoolKind kind);  // null when not set up

struct IoTaskPool {
    static TaskPool& get();                                          // panics when not set up
    static TaskPool* try_get() { return try_get_pool(PoolKind::Io); }  //
};
struct AsyncComputeTaskPool {
    static TaskPool& get();
    static TaskPool* try_get() { return try_get_pool(PoolKind::AsyncCompute); }
};
struct ComputeTaskPool {
    static TaskPool& get();
    static TaskPool* try_get() { return try_get_pool(PoolKind::Compute); }
};

// Shuts the three pools down, waiting at most `grace` (for all of them together) for running
// tasks; false when a worker had to be left running (TaskPool::shutdown_within). The process should
// then end without running destructors such a task may still reach.
bool shut_down_task_pools(std::chrono::milliseconds grace);

// The focus page of the async compute pool: page tasks nearest to it run first. One word,
// written by the main world and read without a lock; both panic when the pool is not set up.
void set_focus_page(std::uint64_t page);
std::uint64_t focus_page();  // 2^63 until first set

}  // namespace qx::engine
