// The cost of one push and one pop of a task.
// BM_ExecutorPushPop: the executor alone on one thread (queue and lock cost), for priority and
//   page tasks.
// BM_PoolPushPop/W: a pool of W workers; the benchmark thread pushes batches of 1,000 empty
//   detached tasks (priorities or pages, alternating) and waits until the workers have run them;
//   "per_task" is the time of one push + pop + run.

#include "qx_engine/task_executor.hpp"

#include "qx_engine/task_pool.hpp"

#include <benchmark/benchmark.h>

#include <atomic>
#include <thread>

namespace {

using namespace qx::engine;

void BM_ExecutorPushPop(benchmark::State& state) {
    const bool pages = state.range(0) == 1;
    TaskExecutor executor;
    executor.set_focus_page(500);
    auto record = std::make_shared<TypedTaskRecord<void>>([] {}, std::source_location::current());
    std::uint64_t i = 0;
    for (auto _ : state) {
        const auto priority = pages ? TaskPriority::by_page(i % 1000) : TaskPriority::by_priority(static_cast<std::int64_t>(i % 64));
        executor.schedule(record, priority);
        benchmark::DoNotOptimize(executor.take());
        ++i;
    }
    state.SetLabel(pages ? "page tasks" : "priority tasks");
}
BENCHMARK(BM_ExecutorPushPop)->Arg(0)->Arg(1);

void BM_PoolPushPop(benchmark::State& state) {
    constexpr int BATCH = 1000;
    TaskPool pool("bench", static_cast<std::size_t>(state.range(0)));
    pool.set_focus_page(500);
    std::atomic<int> done{0};
    for (auto _ : state) {
        done.store(0);
        for (int i = 0; i < BATCH; ++i) {
            auto body = [&done] { done.fetch_add(1, std::memory_order_relaxed); };
            if (i % 2 == 0) {
                pool.spawn_with_priority(i % 64, body).detach();
            } else {
                pool.spawn_for_page(static_cast<std::uint64_t>(i), body).detach();
            }
        }
        while (done.load(std::memory_order_relaxed) < BATCH) std::this_thread::yield();
    }
    state.counters["per_task"] = benchmark::Counter(BATCH, benchmark::Counter::kIsIterationInvariantRate |
                                                               benchmark::Counter::kInvert);
}
BENCHMARK(BM_PoolPushPop)->Arg(1)->Arg(2)->Arg(8)->UseRealTime()->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
