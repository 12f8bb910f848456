// Strokes the stroked paths of the corpus's tiger page and flushes each path's centre lines under
// the page clip, as a tessellation job does per drawing state; reports centre-line edges swept
// per second and the line segments written.
#include "qx_tess/line_flush.hpp"
#include "qx_tess/stroke_path.hpp"
#include "trace_paths.hpp"

#include <benchmark/benchmark.h>

namespace qx::tess::bench {
namespace {

void TigerLines(benchmark::State& bench) {
    const std::vector<TracePath> paths = tiger_stroked_paths();
    if (paths.empty()) {
        bench.SkipWithError("no paths: is mutool installed?");
        return;
    }
    Arena arena = Arena::with_chunk(1 << 16);
    std::size_t line_edges = 0, segments = 0;
    const std::vector<Point> page = {{-1e4f, -1e4f}, {1e4f, -1e4f}, {1e4f, 1e4f}, {-1e4f, 1e4f}};
    for (auto _ : bench) {
        for (const TracePath& path : paths) {
            arena.reset();
            ClipState clip(arena);
            clip.line.rules.push(WindingRule{nonzero_rule, 0, 1, 0});
            LineTessellator::add_contour(clip.line, page, 0);
            ClipState state(arena);
            copy_clip_state(state, clip, arena);
            PathSampler sampler(state, path.matrix, false);
            play(path, sampler);
            stroke_sampled_path(state, stroke_options_of(path), path.matrix, Matrix{}, false);
            line_edges += state.line.edges.size() - clip.line.edges.size();
            const auto lines = tessellate_line_batch(state, clip, {0, 0, 0, 1}, 0, 1, arena);
            if (lines) segments += lines->indices.size() / 2;
            benchmark::DoNotOptimize(lines);
        }
    }
    bench.counters["paths"] = double(paths.size());
    bench.counters["line_edges_per_s"] = benchmark::Counter(double(line_edges), benchmark::Counter::kIsRate);
    bench.counters["segments_per_path_set"] = double(segments) / double(bench.iterations());
}
BENCHMARK(TigerLines)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace qx::tess::bench

BENCHMARK_MAIN();
