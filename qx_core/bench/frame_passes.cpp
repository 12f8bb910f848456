// Frame time of the program's passes on the machine's GPU (llvmpipe in the test environment): a
// 1280 × 768 view at 4 samples of a synthetic page (a grid of 64 × 40 solid squares, two
// triangles each, one mesh and one rend) with a highlight, at zoom 1 and 8 (camera scale 1/8),
// normal and dark. Each iteration runs one whole frame (main update, extraction, preparation, the
// view node, submission), waits for the render world and then for the GPU: its real time is the
// frame time.

#include "../tests/passes/frame_app.hpp"

#include <benchmark/benchmark.h>

namespace {

using namespace qx::core::passes;
using namespace qx::core::passes::testing;

void frame_time(benchmark::State& state) {
    const float zoom = float(state.range(0));
    const bool dark = state.range(1) != 0;
    FrameApp f(1280, 768);
    std::vector<std::pair<PixelRect, std::pair<std::uint32_t, std::uint32_t>>> squares;
    for (int y = 0; y < 40; ++y) {
        for (int x = 0; x < 64; ++x) {
            const float x0 = float(x) * 20, y0 = float(y) * 19;
            squares.push_back({{x0, y0, x0 + 16, y0 + 16}, {std::uint32_t(y * 64 + x + 1), rgba(std::uint8_t(x * 4), std::uint8_t(y * 6), 200)}});
        }
    }
    f.rends<qx::core::gpu_assets::Opaque>() = {{{f.color_mesh(squares), f.vertex_color_material(), 0, 1}},
                                               {{0, std::uint32_t(squares.size() * 6)}}};
    f.highlight({100, 100, 600, 300}, {255, 255, 0, 96});
    f.effects().dark_mode = dark;
    f.app.world().get<qx::render::OrthographicProjection>(f.camera)->scale = 1.0F / zoom;
    f.settle();
    for (auto _ : state) {
        f.frame();
        f.device.poll(qx::gpu::Device::PollMode::Wait);  // the GPU's work of the frame too
    }
    state.SetLabel(dark ? "dark" : "normal");
}
BENCHMARK(frame_time)->Args({1, 0})->Args({8, 0})->Args({1, 1})->Args({8, 1})->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
