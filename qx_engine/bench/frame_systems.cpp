// One frame of 1,000 systems that each read one resource and write another.
// "per_system" is the time of one system call including parameter fetch and scheduling.

#include "qx_engine/app.hpp"

#include <benchmark/benchmark.h>

namespace {

using namespace qx::engine;

struct Input {
    int step = 1;
};
struct Total {
    long value = 0;
};

void accumulate(Res<Input> input, ResMut<Total> total) { total->value += input->step; }

void BM_FrameOfSystems(benchmark::State& state) {
    const auto count = state.range(0);
    App app;
    app.init_resource<Input>().init_resource<Total>();
    for (long i = 0; i < count; ++i) app.add_systems(Update{}, accumulate);
    app.update();  // builds the schedule order once
    for (auto _ : state) {
        app.update();
    }
    benchmark::DoNotOptimize(app.world().resource<Total>().value);
    state.counters["per_system"] = benchmark::Counter(static_cast<double>(count),
                                                      benchmark::Counter::kIsIterationInvariantRate |
                                                          benchmark::Counter::kInvert);
}
BENCHMARK(BM_FrameOfSystems)->Arg(1000)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
