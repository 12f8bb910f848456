// Strokes the stroked paths of the corpus's tiger page (sampling included) and reports the
// stroked polyline segments per second and the outline edges made.
#include "trace_paths.hpp"

#include "stroke_path.hpp"

#include <benchmark/benchmark.h>

namespace qx::tess::bench {
namespace {

void TigerStroke(benchmark::State& bench) {
    std::vector<TracePath> paths;
    for (TracePath& path : trace_paths(std::string(QX_SHARED_DIR) + "/corpus/tiger.pdf")) {
        if (path.stroke) paths.push_back(std::move(path));
    }
    if (paths.empty()) {
        bench.SkipWithError("no paths: is mutool installed?");
        return;
    }
    Arena arena = Arena::with_chunk(1 << 16);
    std::size_t segments = 0, edges = 0;
    for (auto _ : bench) {
        for (const TracePath& path : paths) {
            arena.reset();
            ClipState state(arena);
            PathSampler sampler(state, path.matrix, false);
            play(path, sampler);
            std::uint64_t start = 0;
            for (const SubPath& s : state.subpaths) {
                segments += s.end - start - 1 + (s.closed ? 1 : 0);
                start = s.end;
            }
            const StrokeOptions options{path.line_cap, path.line_join, path.line_width, path.miter_limit,
                                        path.dash_phase, int(path.dashes.size()), path.dashes.data()};
            stroke_sampled_path(state, options, path.matrix, Matrix{}, false);
            edges += state.solid.edges.size() + state.line.edges.size();
            benchmark::DoNotOptimize(state.solid.edges.data);
        }
    }
    bench.counters["paths"] = double(paths.size());
    bench.counters["segments_per_s"] = benchmark::Counter(double(segments), benchmark::Counter::kIsRate);
    bench.counters["edges_per_path_set"] = double(edges) / double(bench.iterations());
    bench.counters["segments_per_path_set"] = double(segments) / double(bench.iterations());
}
BENCHMARK(TigerStroke)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace qx::tess::bench

BENCHMARK_MAIN();
