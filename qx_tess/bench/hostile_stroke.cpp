// Inputs the stroke fuzzer found, stroked and flushed under a page clip as the tessellation job
// flushes them: the time one flush takes.
#include "../fuzz/stroke_input.hpp"
#include "qx_base/panic.hpp"
#include "qx_tess/solid_flush.hpp"

#include <benchmark/benchmark.h>
#include <spdlog/spdlog.h>

namespace qx::tess::bench {
namespace {

void WideQuadraticFarAway(benchmark::State& bench) {
    spdlog::set_level(spdlog::level::off);
    const auto& input = fuzz::WIDE_QUADRATIC_FAR_AWAY;
    std::size_t outline_edges = 0;
    for (auto _ : bench) {
        Arena arena = Arena::with_chunk(1 << 16);
        const ClipState clip = fuzz::letter_page_clip(arena);
        ClipState state;
        copy_clip_state(state, clip, arena);
        base::PanicCatchScope scope;
        fuzz::stroke_input(state, input.data(), input.size());
        outline_edges = state.solid.edges.size();
        benchmark::DoNotOptimize(tessellate_solid_batch(state, clip, {0, 0, 0, 1}, 0, 0, arena));
    }
    bench.counters["outline_edges"] = double(outline_edges);
}
BENCHMARK(WideQuadraticFarAway)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace qx::tess::bench

BENCHMARK_MAIN();
