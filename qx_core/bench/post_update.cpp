// The Document's post-update on a synthetic page of 2,000 parts (1,200 solid, 600 line, 100 image,
// 100 glyph) and 200 texture slots, four draw ranges per part: an idle frame (nothing to do), and
// a page switch between two such pages (their art out of and into the stores, new materials, the
// page lists rebuilt). Each iteration is one PostUpdate schedule, the stores' upkeep included.

#include "../tests/document/post_update_fixture.hpp"

#include <benchmark/benchmark.h>

namespace {

using namespace qx::core::document;
using namespace qx::core::document::testing;

PageArt synthetic_page() {
    const std::vector<DrawRange> ranges{{0, 6}, {1, 6}, {0, 12}, {2, 6}};
    PageArt art;
    for (int i = 0; i < 1200; ++i) art.solids.push_back(color_part(ranges));
    for (int i = 0; i < 600; ++i) art.lines.push_back(color_part(ranges));
    for (int i = 0; i < 100; ++i) {
        art.images.push_back(textured_part({{0, 30}}, true));
        art.images.back().draw_ranges = ranges;
        art.images.back().textures[0].end_range = 4;
        art.glyphs.push_back(textured_part({{0, 30}}, false));
        art.glyphs.back().draw_ranges = ranges;
        art.glyphs.back().textures[0].end_range = 4;
    }
    return art;
}

struct Bench : PostUpdateApp {
    Bench() {
        doc().layers.resize(3);
        doc().page_art.push_back(synthetic_page());
        doc().page_art.push_back(synthetic_page());
        frame();
    }
};

void idle_frame(benchmark::State& state) {
    Bench bench;
    for (auto _ : state) bench.frame();
    state.counters["rends"] = static_cast<double>(bench.opaque().rends.size());
}
BENCHMARK(idle_frame);

void page_switch(benchmark::State& state) {
    Bench bench;
    std::uint64_t page = 0;
    for (auto _ : state) {
        page ^= 1;
        bench.doc().requested_page = page;
        bench.frame();
    }
    state.counters["rends"] = static_cast<double>(bench.opaque().rends.size());
}
BENCHMARK(page_switch)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
