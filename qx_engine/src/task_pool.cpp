/*
 * Runs tasks on named worker threads and keeps three process-wide pools. Workers share the
 * executor and an end counter with their pool, take and claim tasks in a loop, and count
 * themselves out once the executor stops. Shutdown stops the executor, joins or detaches the
 * threads and cancels what is still queued. The first TaskPools owner creates the global pools and
 * the last one shuts them down, while lookups read published atomic pointers without a lock.
 */
#include "qx_engine/task_pool.hpp"

#include <fmt/format.h>
#include <pthread.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <mutex>

namespace qx::engine {
namespace {

thread_local const TaskPool* current_pool = nullptr;  // the pool whose worker this thread is

}  // namespace

// ---- TaskPool ----------------------------------------------------------------------------------

TaskPool::TaskPool(std::string name, std::size_t threads)
    : name_(std::move(name)), executor_(std::make_shared<TaskExecutor>()), ends_(std::make_shared<WorkerEnds>()) {
    threads_.reserve(threads);
    for (std::size_t i = 0; i < threads; ++i) {
        // A worker touches only what it holds: the pool may be gone when an abandoned one ends.
        threads_.emplace_back([pool = this, executor = executor_, ends = ends_,
                               thread_name = fmt::format("{} {}", name_.substr(0, 11), i)] {
            current_pool = pool;
            // Linux allows 15 characters plus the terminator and rejects longer names. Cutting the
            // pool name to 11 leaves room for the space and the index: worker 3 of "async compute"
            // becomes "async compu 3".
            pthread_setname_np(pthread_self(), thread_name.substr(0, 15).c_str());
            while (auto task = executor->take_or_wait()) {
                // A task whose claim fails is dropped here without running.
                if (task->claim()) task->execute();
            }
            // Counting under the mutex keeps stop_workers from missing the change between its
            // check and its wait.
            std::lock_guard lock(ends->mutex);
            ++ends->count;
            ends->ended.notify_all();
        });
    }
}

TaskPool::~TaskPool() { shutdown(); }

void TaskPool::submit(std::shared_ptr<TaskRecord> record, TaskPriority priority) {
    QX_ASSERT(!shut_down_.load(), "task spawned on the {} pool after it shut down", name_);
    executor_->schedule(std::move(record), priority);
}

bool TaskPool::is_worker_thread() const { return current_pool == this; }

void TaskPool::shutdown() { (void)stop_workers(std::nullopt); }

bool TaskPool::shutdown_within(std::chrono::milliseconds grace) { return stop_workers(grace); }

bool TaskPool::stop_workers(std::optional<std::chrono::milliseconds> grace) {
    // Only the first call stops the pool; later ones, such as the destructor's after an explicit
    // shutdown, return at once.
    if (shut_down_.exchange(true)) return true;
    executor_->stop();
    bool all_ended = true;
    if (grace) {
        // Shut down from one of its own tasks: that worker cannot end while this runs.
        const std::size_t others = threads_.size() - (is_worker_thread() ? 1 : 0);
        std::unique_lock lock(ends_->mutex);
        all_ended = ends_->ended.wait_for(lock, *grace, [&] { return ends_->count >= others; });
    }
    for (auto& thread : threads_) {
        // A thread cannot join itself, and joining after a missed deadline would wait beyond the
        // grace, so in that case every thread is detached. Each must be joined or detached, since
        // destroying a joinable std::thread terminates the program.
        if (!all_ended || thread.get_id() == std::this_thread::get_id()) {
            thread.detach();
        } else {
            thread.join();
        }
    }
    threads_.clear();
    // The workers take nothing more, so tasks still queued are cancelled instead of being left
    // pending.
    for (auto& task : executor_->drain()) task->cancel();
    return all_ended;
}

// ---- TaskScope ---------------------------------------------------------------------------------

std::expected<void, TaskFailure> TaskScope::wait_all() {
    std::optional<TaskFailure> first;
    // Waits for every task even after a failure. The failure returned is the first in task order,
    // not the earliest in time.
    for (auto& task : tasks_) {
        auto outcome = task.wait();
        if (!outcome && !first) first = std::move(outcome.error());
    }
    tasks_.clear();
    if (first) return std::unexpected(std::move(*first));
    return {};
}

// ---- Options -----------------------------------------------------------------------------------

std::size_t TaskPoolThreadAssignmentPolicy::threads_for(std::size_t remaining, std::size_t total) const {
    // percent is a fraction of the total, not of what remains: a total of 8 at 0.25 asks for 2
    // threads.
    auto desired = static_cast<std::size_t>(std::lround(static_cast<double>(total) * percent));
    desired = std::min(desired, remaining);
    // The minimum wins over what remains: with min_threads 1 and nothing remaining the result is
    // still 1, so the pools can add up to more than the total. The inner max keeps the bounds in
    // order, as std::clamp requires.
    return std::clamp(desired, min_threads, std::max(min_threads, max_threads));
}

TaskPoolOptions::Sizes TaskPoolOptions::sizes_for(std::size_t processors) const {
    Sizes s{};
    s.total = std::clamp(processors, min_total_threads, std::max(min_total_threads, max_total_threads));
    std::size_t remaining = s.total;
    auto give = [&](const TaskPoolThreadAssignmentPolicy& policy) {
        const auto n = policy.threads_for(remaining, s.total);
        // The minimum can make n larger than what remains; the min keeps the unsigned count from
        // wrapping.
        remaining -= std::min(n, remaining);
        return n;
    };
    // The order matters: each pool is limited by what the ones before it left over.
    s.io = give(io);
    s.async_compute = give(async_compute);
    s.compute = give(compute);
    return s;
}

// ---- The three pools ---------------------------------------------------------------------------

namespace {

struct GlobalPools {
    std::mutex mutex;
    std::size_t owners = 0;  // guarded by mutex
    std::array<std::unique_ptr<TaskPool>, 3> pools;  // guarded by mutex
    std::array<std::atomic<TaskPool*>, 3> published{};  // lock-free reads by get()
};

GlobalPools& globals() {
    static GlobalPools g;
    return g;
}

// Indexed by PoolKind, so this order must match the enum and the counts array in the TaskPools
// constructor.
constexpr std::array<const char*, 3> POOL_NAMES = {"io", "async compute", "compute"};

}  // namespace

TaskPools::TaskPools(const TaskPoolOptions& options, std::size_t processors) {
    auto& g = globals();
    std::lock_guard lock(g.mutex);
    // Later owners share the existing pools, and their options and processor count have no effect.
    if (g.owners++ > 0) return;
    const auto sizes = options.sizes_for(processors);
    const std::array<std::size_t, 3> counts = {sizes.io, sizes.async_compute, sizes.compute};
    for (std::size_t i = 0; i < 3; ++i) {
        g.pools[i] = std::make_unique<TaskPool>(POOL_NAMES[i], counts[i]);
        g.published[i].store(g.pools[i].get());
    }
}

TaskPools::~TaskPools() {
    if (!owns_) return;
    auto& g = globals();
    std::array<std::unique_ptr<TaskPool>, 3> pools;
    {
        std::lock_guard lock(g.mutex);
        if (--g.owners > 0) return;
        pools = std::move(g.pools);
    }
    // Join while still published: running tasks may look their pool up until they end.
    for (auto& pool : pools) pool->shutdown();
    for (auto& slot : g.published) slot.store(nullptr);
}

bool shut_down_task_pools(std::chrono::milliseconds grace) {
    // The pools share one deadline: if the first uses 70 of 100 ms, the next gets about 30. Past
    // the deadline a pool gets zero, which still succeeds if its workers have already ended.
    const auto deadline = std::chrono::steady_clock::now() + grace;
    bool all_ended = true;
    for (auto& slot : globals().published) {
        if (TaskPool* pool = slot.load()) {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
            // The call stands left of && so that the remaining pools are shut down even after one
            // has missed the deadline.
            all_ended = pool->shutdown_within(std::max(left, std::chrono::milliseconds(0))) && all_ended;
        }
    }
    return all_ended;
}

TaskPool* try_get_pool(PoolKind kind) {
    return globals().published[static_cast<std::size_t>(kind)].load();
}

namespace {
TaskPool& get_pool(PoolKind kind) {
    auto* pool = try_get_pool(kind);
    QX_ASSERT(pool, "the {} task pool is not set up", POOL_NAMES[static_cast<std::size_t>(kind)]);
    return *pool;
}
}  // namespace

TaskPool& IoTaskPool::get() { return get_pool(PoolKind::Io); }
TaskPool& AsyncComputeTaskPool::get() { return get_pool(PoolKind::AsyncCompute); }
TaskPool& ComputeTaskPool::get() { return get_pool(PoolKind::Compute); }

// The focus belongs to the async compute pool alone, so both functions need that pool to be set
// up.
void set_focus_page(std::uint64_t page) { AsyncComputeTaskPool::get().set_focus_page(page); }
std::uint64_t focus_page() { return AsyncComputeTaskPool::get().focus_page(); }

}  // namespace qx::engine
