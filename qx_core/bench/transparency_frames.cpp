// Frame time of the transparency stage on the machine's GPU (llvmpipe in the test environment): a
// 1280 × 768 view at 4 samples over an opaque white page, with 800 translucent squares (alpha 0.5,
// blend modes in turn) as 800 elements, each its own pass (as a page of overlapping fills), or
// packed into 4 elements of squares that do not overlap, or inside 100 groups of 8; and the same frame with the transparent list
// emptied (no stage). Each iteration is one whole frame with its GPU work; the label gives the
// passes the frame recorded.

#include "../tests/passes/transparency/transparency_frame.hpp"

#include <benchmark/benchmark.h>

namespace {

using namespace qx::core::passes;
using namespace qx::core::passes::testing;
using qx::core::gpu_assets::BlendMode;

constexpr int SQUARES = 800;

BlendRect square(int i) {
    const float x = float(i % 40) * 30, y = float(i / 40) * 36;
    return {{x, y, x + 48, y + 48}, std::uint32_t(i + 2), BlendMode(i % 16),
            rgba(std::uint8_t(i * 7 % 128), std::uint8_t(i * 13 % 128), std::uint8_t(i * 29 % 128), 128)};
}

// 0: no transparent content; 1: one element per square; 2: 4 elements of 200 squares each;
// 3: 100 non-isolated groups (alpha 0.75) of 8 elements.
void transparency_frame_time(benchmark::State& state) {
    const int layout = int(state.range(0));
    TransparencyFrame f(1280, 768);
    f.solid_page({0, 0, 1280, 768}, rgba(255, 255, 255));
    if (layout == 1) {
        for (int i = 0; i < SQUARES; ++i) f.add({square(i)});
    } else if (layout == 2) {
        for (int bin = 0; bin < 4; ++bin) {  // squares two columns or two rows apart do not overlap
            std::vector<BlendRect> rects;
            for (int i = 0; i < SQUARES; ++i) {
                if ((i % 40) % 2 == bin % 2 && (i / 40) % 2 == bin / 2) rects.push_back(square(i));
            }
            f.add(rects);
        }
    } else if (layout == 3) {
        for (int g = 0; g < SQUARES / 8; ++g) {
            f.begin(0.75f, false, false);
            for (int i = 0; i < 8; ++i) f.add({square(g * 8 + i)});
            f.end();
        }
    }
    f.settle();
    const auto passes = f.labelled_frame().size();
    for (int i = 0; i < 3; ++i) {  // the first frames after the uploads still settle their work
        f.frame();
        f.device.poll(qx::gpu::Device::PollMode::Wait);
    }
    for (auto _ : state) {
        f.frame();
        f.device.poll(qx::gpu::Device::PollMode::Wait);
    }
    state.SetLabel(std::to_string(passes) + " passes");
}
BENCHMARK(transparency_frame_time)->DenseRange(0, 3)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
