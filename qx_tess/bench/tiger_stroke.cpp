// Strokes the stroked paths of the corpus's tiger page (sampling included) and reports the
// stroked polyline segments per second and the outline edges made.
#include "qx_tess/stroke_path.hpp"
#include "trace_paths.hpp"

#include <benchmark/benchmark.h>

namespace qx::tess::bench {
namespace {

void TigerStroke(benchmark::State& bench) {
    const std::vector<TracePath> paths = tiger_stroked_paths();
    if (paths.empty()) {
        bench.SkipWithError("no paths: is mutool installed?");
        return;
    }
    Arena arena = Arena::with_chunk(1 << 16);
    std::size_t segments = 0, edges = 0;
    for (auto _ : bench) {
        for (const TracePath& path : paths) {
            // The reset must come before the new state: it frees older chunks and empties the
            // newest, so lists from the previous path would dangle. The kept chunk is reused.
            arena.reset();
            ClipState state(arena);
            PathSampler sampler(state, path.matrix, false);
            play(path, sampler);
            std::uint64_t start = 0;
            for (const SubPath& s : state.subpaths) {
                // An open run of n points has n - 1 segments, and closing adds one. With ends 4
                // (closed) and 7 (open), this adds 4 - 0 - 1 + 1 = 4, then 7 - 4 - 1 = 2.
                segments += s.end - start - 1 + (s.closed ? 1 : 0);
                start = s.end;
            }
            stroke_sampled_path(state, stroke_options_of(path), path.matrix, Matrix{}, false);
            // The state is new for each path, so both sizes count this path's edges alone.
            edges += state.solid.edges.size() + state.line.edges.size();
            benchmark::DoNotOptimize(state.solid.edges.data);
        }
    }
    bench.counters["paths"] = double(paths.size());
    bench.counters["segments_per_s"] = benchmark::Counter(double(segments), benchmark::Counter::kIsRate);
    // The totals span all iterations, so dividing gives one pass over the paths.
    bench.counters["edges_per_path_set"] = double(edges) / double(bench.iterations());
    bench.counters["segments_per_path_set"] = double(segments) / double(bench.iterations());
}
BENCHMARK(TigerStroke)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace qx::tess::bench

BENCHMARK_MAIN();
