// Page 1 of GeoTopo-komprimiert.pdf (some 800 translucent fills) at 96 dpi through the page
// renderer on the machine's GPU (llvmpipe in the test environment), validation off, pipelines
// compiled in the frame that asks for them (so the first frame includes compiling): the frame time
// with the transparency stage and with the page's transparent list emptied, the passes of one
// frame, and the time to the first frame of the page against `mutool draw` of the same page at
// the same resolution, both from a cold start of the process's work.

#include "../tests/passes/page_render.hpp"
#include "gpu_assets/rends.hpp"
#include "passes/render_node.hpp"
#include "qx_render/render_app.hpp"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>

namespace {

using namespace qx::core;
using namespace qx::core::passes::page_render;
namespace engine = qx::engine;
namespace render = qx::render;

const std::filesystem::path GEOTOPO = std::filesystem::path(QX_SHARED_DIR) / "corpus" / "GeoTopo-komprimiert.pdf";

double mutool_ms() {
    const auto start = std::chrono::steady_clock::now();
    const std::string command = "mutool draw -q -r 96 -o /dev/null '" + GEOTOPO.string() + "' 1 > /dev/null 2>&1";
    if (std::system(command.c_str()) != 0) return -1;
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

void geotopo_page_one(benchmark::State& state) {
    const bool stage = state.range(0) != 0;
    PageRenderer renderer({.validation = false, .synchronous_pipelines = true});
    if (!renderer.load(GEOTOPO)) {
        state.SkipWithError("GeoTopo does not load");
        return;
    }
    const auto rect = renderer.page_rect(0);
    const auto page = rect ? renderer.render(0, width_for_dpi(*rect, 96)) : std::unexpected(rect.error());
    if (!page) {
        state.SkipWithError(page.error().c_str());
        return;
    }
    if (!stage) renderer.app().world().resource_mut<gpu_assets::TransparentRends>() = {};
    render::render_app(renderer.app()).with_world([](engine::World& w) { w.init_resource<passes::VitrelPassLabels>(); });
    renderer.draw_view(*rect);
    std::size_t passes = 0;
    render::render_app(renderer.app()).with_world([&](engine::World& w) {
        passes = w.resource<passes::VitrelPassLabels>().labels.size();
        w.remove_resource<passes::VitrelPassLabels>();
    });
    for (auto _ : state) state.SetIterationTime(renderer.frame_time(*rect, 1) / 1000.0);
    state.counters["passes"] = double(passes);
    state.counters["first_frame_ms"] = page->times.first_frame;
    state.counters["mutool_ms"] = mutool_ms();
    state.SetLabel(stage ? "with the transparency stage" : "transparent list emptied");
}
BENCHMARK(geotopo_page_one)->Arg(1)->Arg(0)->Iterations(20)->Unit(benchmark::kMillisecond)->UseManualTime();

}  // namespace

BENCHMARK_MAIN();
