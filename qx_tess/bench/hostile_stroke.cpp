// Inputs the stroke fuzzer found, stroked and flushed under a page clip as the tessellation job
// flushes them: the time one stroke and flush take.
#include "../fuzz/stroke_input.hpp"
#include "qx_base/panic.hpp"
#include "qx_tess/solid_flush.hpp"

#include <benchmark/benchmark.h>
#include <spdlog/spdlog.h>

#include <span>

namespace qx::tess::bench {
namespace {

// Each iteration starts from a new arena and builds the page clip and a state copied from it. The
// recorded input then strokes into that state, and the result is tessellated against the clip. The
// arena and clip are set up inside the timed loop, so their cost is part of the reported time.
// Each capture below binds one recorded input to this function.
void HostileStroke(benchmark::State& bench, std::span<const std::uint8_t> input) {
    // The level is global to spdlog; messages logged during a stroke would otherwise add their
    // output time to the measurement.
    spdlog::set_level(spdlog::level::off);
    std::size_t outline_edges = 0;
    for (auto _ : bench) {
        Arena arena = Arena::with_chunk(1 << 16);
        const ClipState clip = fuzz::letter_page_clip(arena);
        ClipState state;
        copy_clip_state(state, clip, arena);
        // Opened before the stroke and alive until the iteration ends, so it spans both the stroke
        // and the flush.
        base::PanicCatchScope scope;
        fuzz::stroke_input(state, input.data(), input.size());
        // Read between stroke and flush, so it is the edge count handed to the tessellator. Each
        // iteration overwrites it, and the counter shows the last one.
        outline_edges = state.solid.edges.size();
        benchmark::DoNotOptimize(tessellate_solid_batch(state, clip, {0, 0, 0, 1}, 0, 0, arena));
    }
    bench.counters["outline_edges"] = double(outline_edges);
}
BENCHMARK_CAPTURE(HostileStroke, WideQuadraticFarAway, fuzz::WIDE_QUADRATIC_FAR_AWAY)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(HostileStroke, DashesSqueezedToAPoint, fuzz::DASHES_SQUEEZED_TO_A_POINT)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(HostileStroke, DashesSqueezedToAPointAgain, fuzz::DASHES_SQUEEZED_TO_A_POINT_AGAIN)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(HostileStroke, SliversOfASqueezedMatrix, fuzz::SLIVERS_OF_A_SQUEEZED_MATRIX)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(HostileStroke, RoundJoinsOfAHugeWidth, fuzz::ROUND_JOINS_OF_A_HUGE_WIDTH)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(HostileStroke, RoundJoinsUnderAHugeMatrix, fuzz::ROUND_JOINS_UNDER_A_HUGE_MATRIX)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(HostileStroke, ManyDashesOfAFarQuadratic, fuzz::MANY_DASHES_OF_A_FAR_QUADRATIC)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(HostileStroke, ManyDashesUnderASingularMatrix, fuzz::MANY_DASHES_UNDER_A_SINGULAR_MATRIX)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(HostileStroke, ManyDashesOfAHugeQuadratic, fuzz::MANY_DASHES_OF_A_HUGE_QUADRATIC)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(HostileStroke, DashesOfAHugeWidthInRings, fuzz::DASHES_OF_A_HUGE_WIDTH_IN_RINGS)
    ->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace qx::tess::bench

BENCHMARK_MAIN();
