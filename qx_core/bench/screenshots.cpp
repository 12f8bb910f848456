// Screenshots and the animated effect on the machine's GPU (llvmpipe in the test environment), on
// a synthetic page (a grid of 64 × 40 solid squares at 4 samples) in a 1280 × 720 view:
//   - tiled_screenshot: a 5120 × 2880 screenshot in 4 × 4 tiles of the 1280 × 720 target, from
//     the request to the callback (ms per tile = real time / 16); the counter extra_per_image_byte
//     is the peak memory the screenshot holds besides the view (image plus kept tiles) per byte of
//     the image;
//   - effect_frame_time: one whole frame (GPU work included) without and with the effect, side by
//     side (their ratio is the effect's cost);
//   - png_saving: an 8192 × 8192 image (a smooth gradient with fine noise) encoded and written as
//     PNG into a temporary folder (bytes_per_second counts the image's RGB bytes).

#include "../tests/passes/screenshots/screenshot_app.hpp"
#include "ui/screenshot_saving.hpp"
#include "utils/text_file.hpp"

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
    if (state.range(0) != 0) f.effects().dezari_start = std::chrono::steady_clock::now();
    f.settle();
    for (auto _ : state) {
        f.frame();
        f.device.poll(qx::gpu::Device::PollMode::Wait);
    }
    state.SetLabel(state.range(0) != 0 ? "effect" : "no effect");
}
BENCHMARK(effect_frame_time)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();

void png_saving(benchmark::State& state) {
    constexpr std::uint32_t SIDE = 8192;
    auto bytes = qx::core::utils::SharedArray<std::uint8_t>::zeroed(std::size_t{SIDE} * SIDE * 3);
    auto out = bytes.writable();
    std::uint32_t noise = 1;
    for (std::size_t i = 0; i < out.size(); ++i) {
        noise = noise * 1664525u + 1013904223u;
        out[i] = std::uint8_t((i / 3 % SIDE) / 32 + (i / 3 / SIDE) / 64 + (noise >> 30));
    }
    const ScreenshotImage image{std::move(bytes), SIDE, SIDE};
    const auto dir = std::filesystem::temp_directory_path() / ("png-saving-" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    const auto write = [](int fd, std::string_view chunk) -> std::expected<void, qx::core::utils::FileError> {
        if (auto done = qx::core::utils::write_all(fd, chunk); !done) {
            return std::unexpected(qx::core::utils::FileError::io(done.error()));
        }
        return {};
    };
    for (auto _ : state) {
        if (!qx::core::ui::write_png_file(image, dir / "big.png", write)) state.SkipWithError("not written");
    }
    state.counters["file_mb"] = double(std::filesystem::file_size(dir / "big.png")) / 1e6;
    state.SetBytesProcessed(std::int64_t(state.iterations()) * std::int64_t(image.bytes.size()));
    std::filesystem::remove_all(dir);
}
BENCHMARK(png_saving)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

}  // namespace

BENCHMARK_MAIN();
