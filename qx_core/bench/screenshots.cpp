// Screenshots and the animated effect on the machine's GPU (llvmpipe in the test environment), on
// page 1 of tiger.pdf loaded through the page renderer (the real load path, 4 samples, validation
// off), the whole page fitted into a 1280 × 720 view:
//   - tiled_screenshot: a 5120 × 2880 screenshot in 4 × 4 tiles of the 1280 × 720 target, from
//     the request to the callback (ms per tile = real time / 16, the window's frame of the run
//     included); the counters extra_per_image_byte (the image plus the kept tiles, as admitted) and
//     measured_extra_per_image_byte (the process's peak resident memory during one screenshot above
//     its resident memory before it, which also holds the GPU texture and buffer on llvmpipe), per
//     byte of the image;
//   - effect_frame_time: the mean time of one whole frame (GPU work included) without the effect
//     (20 frames) and with it (3 frames), side by side in the counters, and their ratio (the
//     effect's cost);
//   - png_saving: an 8192 × 8192 image (a smooth gradient with fine noise) encoded and written as
//     PNG into a temporary folder (bytes_per_second counts the image's RGB bytes).

#include "../tests/passes/page_render.hpp"
#include "../tests/passes/screenshots/screenshot_app.hpp"
#include "passes/dezari.hpp"
#include "passes/render_node.hpp"
#include "qx_render/render_app.hpp"
#include "ui/camera_effects.hpp"
#include "ui/screenshot_saving.hpp"
#include "utils/text_file.hpp"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <fstream>

namespace {

using namespace qx::core::passes;
using namespace qx::core::passes::testing;
using namespace qx::core::passes::page_render;

constexpr std::uint32_t WIDTH = 1280, HEIGHT = 720;

// The renderer with tiger.pdf's page 1 drawn and the whole page fitted into a WIDTH × HEIGHT view
// (the view, in world units); an error when the page does not come.
std::expected<qx::core::capture::Box, std::string> tiger_view(PageRenderer& renderer) {
    if (auto loaded = renderer.load(std::filesystem::path(QX_SHARED_DIR) / "corpus" / "tiger.pdf"); !loaded) {
        return std::unexpected(loaded.error());
    }
    const auto rect = renderer.page_rect(0);
    if (!rect) return std::unexpected(rect.error());
    if (auto page = renderer.render(0, width_for_dpi(*rect, 96)); !page) return std::unexpected(page.error());
    const float cx = (rect->min_x + rect->max_x) / 2, cy = (rect->min_y + rect->max_y) / 2;
    const float w = std::max(rect->max_x - rect->min_x, (rect->max_y - rect->min_y) * float(WIDTH) / float(HEIGHT));
    const float h = w * float(HEIGHT) / float(WIDTH);
    const qx::core::capture::Box view{cx - w / 2, cy - h / 2, cx + w / 2, cy + h / 2};
    (void)renderer.draw_view(view, WIDTH, HEIGHT);
    return view;
}

// The process's resident memory (VmRSS) or its peak since the last reset (VmHWM), in bytes.
double memory_bytes(const char* field) {
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);) {
        if (line.starts_with(field)) return std::stod(line.substr(line.find(':') + 1)) * 1024;
    }
    return 0;
}

void tiled_screenshot(benchmark::State& state) {
    PageRenderer renderer({.validation = false});
    const auto view = tiger_view(renderer);
    if (!view) {
        state.SkipWithError(view.error().c_str());
        return;
    }
    const std::uint32_t w = 4 * WIDTH, h = 4 * HEIGHT;
    const auto shoot = [&] {
        auto received = std::make_shared<Received>();
        request_screenshot(renderer.app().world(), renderer.camera(), screenshot_request(w, h, received));
        (void)renderer.draw_view(*view);
        return received->wait_for(1);
    };
    // One screenshot outside the timing: the peak resident memory it adds (the peak is reset
    // through clear_refs first).
    std::ofstream("/proc/self/clear_refs") << "5";
    const double before = memory_bytes("VmRSS:");
    double measured = 0;
    {
        const ScreenshotImage first = shoot();
        measured = memory_bytes("VmHWM:") - before;
        if (first.width != w) state.SkipWithError("no screenshot");
    }
    std::size_t shots = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(shoot().bytes.data());
        ++shots;
    }
    const auto admitted = check_screenshot_size(w, h, WIDTH, HEIGHT);
    const double image = double(w) * h * 3;
    state.counters["tiles"] = double(admitted->tiles);
    state.counters["extra_per_image_byte"] = double(admitted->peak_bytes) / image;
    state.counters["measured_extra_per_image_byte"] = measured / image;
    state.counters["ms_per_tile"] = benchmark::Counter(double(shots) * double(admitted->tiles),
                                                       benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(tiled_screenshot)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);

void effect_frame_time(benchmark::State& state) {
    PageRenderer renderer({.validation = false});
    const auto view = tiger_view(renderer);
    if (!view) {
        state.SkipWithError(view.error().c_str());
        return;
    }
    auto& effects = *renderer.app().world().get<qx::core::ui::VitrelCameraEffects>(renderer.camera());
    double without = 0, with = 0;
    for (auto _ : state) {
        effects.dezari_start.reset();
        without = renderer.frame_time(*view, 20);
        effects.dezari_start = std::chrono::steady_clock::now();
        with = renderer.frame_time(*view, 3);  // after a first frame that compiles the effect's pipeline
        state.SetIterationTime(with / 1000.0);
    }
    // The frames timed drew the effect's pass.
    bool drawn = false;
    auto& render_app = qx::render::render_app(renderer.app());
    render_app.with_world([](qx::engine::World& w) { w.init_resource<VitrelPassLabels>(); });
    (void)renderer.draw_view(*view);
    render_app.with_world([&](qx::engine::World& w) {
        drawn = std::ranges::count(w.resource<VitrelPassLabels>().labels, std::string(DEZARI_PASS_LABEL)) == 1;
        w.remove_resource<VitrelPassLabels>();
    });
    if (!drawn) state.SkipWithError("the effect's pass was not drawn");
    state.counters["no_effect_ms"] = without;
    state.counters["effect_ms"] = with;
    state.counters["ratio"] = with / without;
}
BENCHMARK(effect_frame_time)->Iterations(1)->Unit(benchmark::kMillisecond)->UseManualTime();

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
