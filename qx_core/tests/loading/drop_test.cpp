/*
 * Checks that drop_in_background destroys its argument on a pool worker and where that work ranks
 * among other tasks of the async compute pool. Both tests start a pool with one async worker, so
 * tasks run one at a time and their order can be predicted. Promises set from the tasks or
 * destructors tell the test thread when to look at the results.
 */
#include "loading/drop.hpp"
#include "qx_engine/task_pool.hpp"
#include "task_pool_options.hpp"
#include "worker_gate.hpp"

#include <gtest/gtest.h>

#include <future>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace qx::core::loading {
namespace {

using engine::AsyncComputeTaskPool;

// Records the thread that released it (moved-from husks record nothing).
struct Tracked {
    std::promise<std::thread::id>* released;
    explicit Tracked(std::promise<std::thread::id>* p) : released(p) {}
    // A move leaves null behind, so one destructor along the chain of moves sets the promise; a
    // second set_value would throw.
    Tracked(Tracked&& other) noexcept : released(std::exchange(other.released, nullptr)) {}
    ~Tracked() {
        if (released) released->set_value(std::this_thread::get_id());
    }
};

using core::testing::one_async_worker;

TEST(BackgroundDrop, ReleasesTheValueOnAWorkerThread) {
    engine::TaskPools pools(one_async_worker());
    std::promise<std::thread::id> released;
    drop_in_background(Tracked(&released));
    const auto thread = released.get_future().get();
    EXPECT_NE(thread, std::this_thread::get_id());
    // A shared array still held elsewhere outlives the drop.
    auto shared = std::make_shared<std::vector<int>>(1000, 7);
    drop_in_background(std::vector<std::shared_ptr<std::vector<int>>>{shared, shared});
    std::promise<void> after;  // the one worker takes this after the drop
    AsyncComputeTaskPool::get().spawn_with_priority(-1000, [&] { after.set_value(); }).detach();
    after.get_future().wait();
    EXPECT_EQ(shared.use_count(), 1);
    EXPECT_EQ(shared->at(999), 7);
}

TEST(BackgroundDrop, RunsAfterInteractiveWorkAndBeforeTheLoadJob) {
    engine::TaskPools pools(one_async_worker());
    auto& pool = AsyncComputeTaskPool::get();
    engine::test_support::WorkerGate gate;
    // The one worker is held here until all five tasks are queued, so the order shows priority and
    // not which task was spawned first.
    gate.occupy(pool);

    std::mutex mutex;
    std::vector<std::string> order;
    std::promise<void> all_noted;
    auto note = [&](const char* what) {
        std::lock_guard lock(mutex);
        order.emplace_back(what);
        if (order.size() == 5) all_noted.set_value();
    };
    struct Noted {
        std::function<void()> on_release;
        Noted(std::function<void()> f) : on_release(std::move(f)) {}
        // The exchange empties the source explicitly, because a moved-from std::function may still
        // hold its target and would then note "drop" twice.
        Noted(Noted&& o) noexcept : on_release(std::exchange(o.on_release, nullptr)) {}
        ~Noted() {
            if (on_release) on_release();
        }
    };
    pool.spawn_with_priority(-256, [&] { note("load"); }).detach();
    pool.spawn_for_page(0, [&] { note("page"); }).detach();
    drop_in_background(Noted([&] { note("drop"); }));
    pool.spawn_with_priority(0, [&] { note("framework"); }).detach();
    pool.spawn_with_priority(-1, [&] { note("screenshot"); }).detach();
    gate.open();
    all_noted.get_future().wait();
    std::lock_guard lock(mutex);
    EXPECT_EQ(order, (std::vector<std::string>{"framework", "screenshot", "drop", "load", "page"}));
}

}  // namespace
}  // namespace qx::core::loading
