// Screenshots and the animated effect on the machine's GPU (llvmpipe in the test environment), on
// a synthetic page (a grid of 64 × 40 solid squares at 4 samples) in a 1280 × 720 view:
//   - tiled_screenshot: a 5120 × 2880 screenshot in 4 × 4 tiles of the 1280 × 720 target, from
//     the request to the callback (ms per tile = real time / 16); the counter extra_per_image_byte
//     is the peak memory the screenshot holds besides the view (image plus kept tiles) per byte of
//     the image;
//   - effect_frame_time: one whole frame (GPU work included) without and with the effect, side by
//     side (their ratio is the effect's cost).

#include "../tests/passes/screenshots/screenshot_app.hpp"

#include <benchmark/benchmark.h>

namespace {

using namespace qx::core::passes;
using namespace qx::core::passes::testing;

constexpr std::uint32_t WIDTH = 1280, HEIGHT = 720;

void synthetic_page(ScreenshotApp& f) {
    std::vector<std::pair<PixelRect, std::pair<std::uint32_t, std::uint32_t>>> squares;
    for (int y = 0; y < 40; ++y) {
        for (int x = 0; x < 64; ++x) {
            const float x0 = float(x) * 20 + 0.5F, y0 = float(y) * 18 + 0.5F;
            squares.push_back({{x0, y0, x0 + 16, y0 + 16},
                               {std::uint32_t(y * 64 + x + 1), rgba(std::uint8_t(x * 4), std::uint8_t(y * 6), 200)}});
        }
    }
    f.rends<qx::core::gpu_assets::Opaque>() = {{{f.color_mesh(squares), f.vertex_color_material(), 0, 1}},
                                               {{0, std::uint32_t(squares.size() * 6)}}};
}

void tiled_screenshot(benchmark::State& state) {
    ScreenshotApp f(WIDTH, HEIGHT);
    synthetic_page(f);
    f.settle();
    const std::uint32_t w = 4 * WIDTH, h = 4 * HEIGHT;
    std::size_t shots = 0;
    for (auto _ : state) {
        auto received = std::make_shared<Received>();
        f.request(f.camera, screenshot_request(w, h, received));
        f.frame();
        benchmark::DoNotOptimize(received->wait_for(1).bytes.data());
        ++shots;
    }
    const auto admitted = check_screenshot_size(w, h, WIDTH, HEIGHT);
    const double image = double(w) * h * 3;
    state.counters["tiles"] = double(admitted->tiles);
    state.counters["extra_per_image_byte"] = double(admitted->peak_bytes) / image;
    state.counters["ms_per_tile"] = benchmark::Counter(double(shots) * double(admitted->tiles),
                                                       benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(tiled_screenshot)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);

void effect_frame_time(benchmark::State& state) {
    ScreenshotApp f(WIDTH, HEIGHT);
    synthetic_page(f);
    if (state.range(0) != 0) f.effects().effect_start = std::chrono::steady_clock::now();
    f.settle();
    for (auto _ : state) {
        f.frame();
        f.device.poll(qx::gpu::Device::PollMode::Wait);
    }
    state.SetLabel(state.range(0) != 0 ? "effect" : "no effect");
}
BENCHMARK(effect_frame_time)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
