#include "qx_engine/app.hpp"
#include "qx_engine/core_plugins.hpp"
#include "qx_engine/task_pool.hpp"
#include "worker_gate.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace qx::engine {
namespace {

// Collects what the panic hook reports while alive.
class HookedPanics {
public:
    HookedPanics() {
        base::set_panic_hook([this](const base::PanicInfo& info) {
            std::lock_guard lock(mutex_);
            messages_.emplace_back(info.message);
        });
    }
    ~HookedPanics() { base::set_panic_hook(nullptr); }
    std::vector<std::string> messages() {
        std::lock_guard lock(mutex_);
        return messages_;
    }

private:
    std::mutex mutex_;
    std::vector<std::string> messages_;
};

using test_support::WorkerGate;

TEST(TaskPool, DroppingAHandleBeforeTheTaskStartsCancelsItAndReleasesItsCapture) {
    WorkerGate gate;
    TaskPool pool("test", 1);
    gate.occupy(pool);
    std::atomic<bool> ran{false};
    auto captured = std::make_shared<int>(1);
    {
        auto task = pool.spawn([&ran, captured] { ran = true; });
    }
    EXPECT_EQ(captured.use_count(), 1);  // released at once, not when a worker gets to it
    gate.open();
    EXPECT_EQ(pool.spawn([] { return 5; }).wait().value(), 5);  // the worker moved past it
    EXPECT_FALSE(ran);
}

TEST(TaskPool, APanickingOrThrowingTaskIsReportedAndItsWorkerCarriesOn) {
    HookedPanics panics;
    WorkerGate gate;
    TaskPool pool("test", 1);
    gate.occupy(pool);  // everything below runs on the one worker, in priority order
    auto panicked = pool.spawn_with_priority(3, []() -> int { QX_PANIC("broken page {}", 4); });
    auto threw = pool.spawn_with_priority(2, []() -> int { throw std::runtime_error("no memory"); });
    pool.spawn_with_priority(1, [] { throw 7; }).detach();
    std::promise<std::thread::id> survivor;
    pool.spawn([&] { survivor.set_value(std::this_thread::get_id()); }).detach();
    gate.open();
    EXPECT_NE(survivor.get_future().get(), std::this_thread::get_id());
    const auto p = panicked.wait();
    ASSERT_FALSE(p.has_value());
    EXPECT_EQ(p.error().kind, TaskFailure::Kind::Panicked);
    EXPECT_EQ(p.error().message, "broken page 4");
    EXPECT_EQ(threw.wait().error().message, "task threw an exception: no memory");
    EXPECT_EQ(panics.messages(), (std::vector<std::string>{"broken page 4", "task threw an exception: no memory",
                                                           "task threw an unknown exception"}));
}

TEST(TaskPool, ScopeWaitsForAllItsTasksAndReportsTheFirstFailure) {
    HookedPanics panics;
    TaskPool pool("test", 2);
    std::atomic<int> done{0};
    auto ok = pool.scope([&](TaskScope& s) {
        for (int i = 0; i < 100; ++i) s.spawn([&] { ++done; });
    });
    EXPECT_TRUE(ok.has_value());
    EXPECT_EQ(done, 100);
    auto failed = pool.scope([&](TaskScope& s) {
        s.spawn([&] { ++done; });
        s.spawn([] { QX_PANIC("scoped"); });
        s.spawn([&] { ++done; });
    });
    ASSERT_FALSE(failed.has_value());
    EXPECT_EQ(failed.error().message, "scoped");
    EXPECT_EQ(done, 102);
}

TEST(TaskPool, WithoutThreadsTasksRunOnTheThreadThatWaits) {
    TaskPool pool("io", 0);
    auto task = pool.spawn([] { return std::this_thread::get_id(); });
    EXPECT_FALSE(task.is_finished());
    EXPECT_EQ(task.wait().value(), std::this_thread::get_id());
    int sum = 0;
    EXPECT_TRUE(pool.scope([&](TaskScope& s) { s.spawn([&] { sum += 2; }); s.spawn([&] { sum += 3; }); }).has_value());
    EXPECT_EQ(sum, 5);
}

TEST(TaskPool, ShutdownJoinsWorkersAndCancelsWhatStillWaits) {
    WorkerGate gate;
    auto pool = std::make_unique<TaskPool>("test", 1);
    gate.occupy(*pool);
    auto waiting = pool->spawn([] { return 1; });
    ASSERT_EQ(pool->executor().waiting(), 1u);  // behind the gate, which holds the only worker
    // The worker is let go once shutdown has stopped the executor: the task is still queued
    // when shutdown starts, and the worker must end without taking it.
    std::thread opener([&] {
        while (!pool->executor().stopped()) std::this_thread::yield();
        gate.open();
    });
    pool->shutdown();
    opener.join();
    const auto outcome = waiting.wait();
    ASSERT_FALSE(outcome.has_value());
    EXPECT_EQ(outcome.error().kind, TaskFailure::Kind::Cancelled);
}

TEST(TaskPools, BudgetAssignsThreadsInPoolOrderWithinEachPoolsBounds) {
    struct Case {
        std::size_t processors;
        TaskPoolOptions::Sizes sizes;
    };
    const TaskPoolOptions defaults;
    for (const auto& c : std::vector<Case>{{1, {1, 1, 1, 1}},
                                           {4, {4, 1, 1, 2}},
                                           {8, {8, 2, 2, 4}},
                                           {32, {32, 4, 4, 24}}}) {
        EXPECT_EQ(defaults.sizes_for(c.processors), c.sizes) << c.processors;
    }
}

TEST(TaskPools, LiveAsLongAsTheApplicationThatSetThemUp) {
    {
        App app;
        TaskPoolOptions options;
        options.compute = {3, 3, 1.0f};
        app.add_plugins(TaskPoolPlugin(options, 8));
        EXPECT_EQ(ComputeTaskPool::get().thread_num(), 3u);
        EXPECT_EQ(AsyncComputeTaskPool::get().spawn([] { return 1; }).wait().value(), 1);
    }
    EXPECT_EQ(AsyncComputeTaskPool::try_get(), nullptr);
    EXPECT_EXIT(IoTaskPool::get(), ::testing::ExitedWithCode(base::PANIC_EXIT_STATUS), "the io task pool is not set up");
}

}  // namespace
}  // namespace qx::engine
