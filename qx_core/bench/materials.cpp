// Frame time of the material shaders on the machine's GPU (llvmpipe in the test environment) at 4
// samples into a 1280 × 768 target: a full-window image quad with a packed 1-bit mask, magnified
// (a 256 × 256 mask, nearest texel at level 0) and minified (a 4096 × 4096 mask, two levels
// blended), and a page of MSDF text (80 × 48 glyph quads of 16 pixels from a 512 × 512 atlas of
// synthetic ring-shaped fields; the shader's cost does not depend on the glyph shapes). Each
// iteration records, submits and waits for one frame: its real time is the frame time.

#include "../tests/gpu_assets/material_draw.hpp"
#include "gpu_assets/render_plugins.hpp"
#include "page_assets/mask_block.hpp"
#include "page_assets/mask_format.hpp"
#include "qx_engine/assets.hpp"
#include "qx_engine/core_plugins.hpp"
#include "qx_shell/window/event_loop.hpp"

#include <benchmark/benchmark.h>

#include <bit>
#include <cmath>
#include <memory>

namespace {

using namespace qx::core::gpu_assets;
using qx::core::gpu_assets::render_testing::MaterialDraw;
using qx::core::gpu_assets::render_testing::Pixel;
namespace engine = qx::engine;
namespace gpu = qx::gpu;
namespace render = qx::render;
namespace page_assets = qx::core::page_assets;

constexpr std::uint32_t WIDTH = 1280, HEIGHT = 768, SAMPLES = 4;

// Members are destroyed in reverse order, so `draw` goes before the device and the app it was
// built from.
struct Scene {
    engine::App app;
    gpu::Device device;
    std::unique_ptr<MaterialDraw> draw;

    Scene() {
        app.add_plugins(engine::AssetPlugin{});
        app.insert_resource(qx::shell::EventLoopProxy{});
        render::RenderPlugin plugin;
        plugin.synchronous_pipeline_compilation = true;
        app.add_plugins(std::move(plugin)).add_plugins(VitrelRenderPlugin{});
        app.add_plugins(VitrelMaterialPlugin<VitrelImageMaterial>{}).add_plugins(VitrelMaterialPlugin<VitrelMsdfMaterial>{});
        app.finish();
        // The device, the shader composer and the shaders are read from the app's resources only
        // after `finish`, and `draw` needs `device` to be set first.
        device = app.world().resource<render::RenderDevice>().device;
        draw = std::make_unique<MaterialDraw>(device, app.world().resource<render::RenderPipelineCache>().cache->composer(),
                                              app.world().resource<VitrelShaders>(), WIDTH, HEIGHT);
    }
    template <class M>
    const gpu::BindGroupLayout& layout() {
        return *app.world().resource<VitrelMaterialLayout<M>>().layout;
    }
    // `texels` holds `h` rows of `w` pixels without padding, 4 bytes each. The write is queued and
    // takes effect ahead of the next submitted frame, so the first draw already samples the full
    // texture.
    gpu::Texture texture(std::uint32_t w, std::uint32_t h, const std::vector<Pixel>& texels) {
        const auto made = device.create_texture(
            {.label = "bench texture", .size = {w, h, 1}, .usage = gpu::TextureUsage::TextureBinding | gpu::TextureUsage::CopyDst});
        device.queue().write_texture({.texture = made}, std::as_bytes(std::span(texels)), {.bytes_per_row = w * 4, .rows_per_image = h},
                                     {w, h, 1});
        return made;
    }
    gpu::Sampler linear() {
        return device.create_sampler({.label = "bench", .mag_filter = gpu::FilterMode::Linear, .min_filter = gpu::FilterMode::Linear});
    }
};

// Built on the first call, which both benchmarks make before their timed loop, so start-up is not
// part of a frame's time.
Scene& scene() {
    static Scene made;
    return made;
}

// The sample count given here must equal the one the draw's pipeline was made with; both use
// `SAMPLES`.
void run_frames(benchmark::State& state, const MaterialDraw::Draw& draw) {
    for (auto _ : state) scene().draw->run({.samples = SAMPLES}, {draw}, false);
}

// A full-window image quad whose 1-bit mask (a checkerboard of 8-sample squares) has `side` samples.
void BM_MaskedImageQuad(benchmark::State& state) {
    // The window is fixed, so the side decides the scaling: 4096 samples over 1280 pixels are 3.2
    // per pixel across, while 256 samples are 0.2.
    const auto side = std::uint32_t(state.range(0));
    auto& s = scene();
    std::vector<Pixel> texels(1024 * 1024, Pixel{200, 120, 40, 255});
    const auto color = s.texture(1024, 1024, texels);
    std::vector<std::uint8_t> samples(std::size_t(side) * side);
    for (std::uint32_t y = 0; y < side; ++y) {
        // Integer division numbers the squares: sample (8, 0) gives 1 + 0, which is odd, and
        // becomes 255, while (7, 7) gives 0 and stays 0.
        for (std::uint32_t x = 0; x < side; ++x) samples[std::size_t(y) * side + x] = ((x / 8 + y / 8) % 2) ? 255 : 0;
    }
    const auto block = page_assets::pack_mask_block(samples, side, side, side, 1);
    // Eight header words come before the packed samples, so the block starts at byte 32. The two
    // floats are stored by their bit patterns because the buffer is an array of 32-bit words; the
    // order must match what the shader reads.
    std::vector<std::uint32_t> words{page_assets::mask_level_count(side, side), side, side, 1u,
                                     std::bit_cast<std::uint32_t>(1.0f), std::bit_cast<std::uint32_t>(1.0f), 0u, 0u};
    words.insert(words.end(), block.span().begin(), block.span().end());
    const auto buffer = s.device.create_buffer_init({.label = "bench mask", .size = words.size() * 4, .usage = gpu::BufferUsage::Storage},
                                                    std::as_bytes(std::span(words)));
    const auto group = s.device.create_bind_group({.label = "bench image", .layout = s.layout<VitrelImageMaterial>(),
                                                   .entries = {{0, color.create_view()}, {1, s.linear()}, {2, gpu::BufferBinding{buffer}}}});
    // Texture coordinates follow from the position, running from 0 to 1 across the window. The
    // last value, 0, selects the one mask in the buffer; the text quads below pass `NO_MASK_INDEX`
    // instead.
    const auto vertices = qx::core::gpu_assets::render_testing::rectangle<ImageVertex>(0, 0, WIDTH, HEIGHT, [](float x, float y) {
        return ImageVertex{x, y, 1, pack_color(255, 255, 255, 255), x / WIDTH, y / HEIGHT, 0};
    });
    run_frames(state, {s.draw->pipeline<VitrelImageMaterial>(s.layout<VitrelImageMaterial>(), SAMPLES), group, vertices, 6});
}
BENCHMARK(BM_MaskedImageQuad)->Arg(256)->Arg(4096)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_MsdfTextPage(benchmark::State& state) {
    auto& s = scene();
    // 80 × 16 = 1280 and 48 × 16 = 768, so the glyphs cover the target exactly without
    // overlapping. The atlas holds 16 × 16 = 256 cells.
    constexpr std::uint32_t ATLAS = 512, CELL = 32, COLUMNS = 80, ROWS = 48;
    constexpr float GLYPH = 16;
    std::vector<Pixel> texels(ATLAS * ATLAS);
    for (std::uint32_t y = 0; y < ATLAS; ++y) {
        for (std::uint32_t x = 0; x < ATLAS; ++x) {
            // A ring around each cell's centre: distance 0.5 on its edges, ±0.2 texels per texel.
            const float dx = float(x % CELL) + 0.5f - CELL / 2.0f, dy = float(y % CELL) + 0.5f - CELL / 2.0f;
            // Positive between radius 3 and 15 and largest at 9. Radius 3 gives 0, hence a value
            // of 0.5; radius 6 gives 3, hence 1.0; the clamp flattens all that lies beyond.
            const float ring = 6.0f - std::abs(std::sqrt(dx * dx + dy * dy) - 9.0f);
            const auto value = std::uint8_t(std::clamp(0.5f + ring / 6.0f, 0.0f, 1.0f) * 255.0f);
            // With the same value in all three colour channels their median is that value, so the
            // field acts as a single-channel one.
            texels[y * ATLAS + x] = Pixel{value, value, value, 255};
        }
    }
    const auto atlas = s.texture(ATLAS, ATLAS, texels);
    const auto group = s.device.create_bind_group({.label = "bench msdf", .layout = s.layout<VitrelMsdfMaterial>(),
                                                   .entries = {{0, atlas.create_view()}, {1, s.linear()}}});
    std::vector<std::byte> vertices;
    std::uint32_t count = 0;
    for (std::uint32_t row = 0; row < ROWS; ++row) {
        for (std::uint32_t column = 0; column < COLUMNS; ++column) {
            // Cells repeat after 256 glyphs: row 3, column 16 is glyph 256 and uses cell 0 again.
            // Cell 17 starts at 32 / 512 = 0.0625 in both directions.
            const std::uint32_t cell = (row * COLUMNS + column) % ((ATLAS / CELL) * (ATLAS / CELL));
            const float u0 = float(cell % (ATLAS / CELL) * CELL) / ATLAS, v0 = float(cell / (ATLAS / CELL) * CELL) / ATLAS;
            const float x0 = float(column) * GLYPH, y0 = float(row) * GLYPH;
            const auto quad = qx::core::gpu_assets::render_testing::rectangle<ImageVertex>(x0, y0, x0 + GLYPH, y0 + GLYPH, [&](float x, float y) {
                // Evaluated from left to right, the product stays in floating point; `CELL /
                // ATLAS` on its own would be an integer division and give 0. Each quad spans one
                // cell, 32 texels over 16 pixels.
                return ImageVertex{x, y, 1, pack_color(0, 0, 0, 255), u0 + (x - x0) / GLYPH * CELL / ATLAS,
                                   v0 + (y - y0) / GLYPH * CELL / ATLAS, NO_MASK_INDEX};
            });
            // The quads are joined into one vertex array, so the whole page is a single draw of
            // 3,840 × 6 = 23,040 vertices. `count` must grow by 6 with each quad, or glyphs at the
            // end go missing.
            vertices.insert(vertices.end(), quad.begin(), quad.end());
            count += 6;
        }
    }
    run_frames(state, {s.draw->pipeline<VitrelMsdfMaterial>(s.layout<VitrelMsdfMaterial>(), SAMPLES), group, vertices, count});
}
// Real time is used because the work is done by the GPU, and CPU time of this thread would miss
// the waiting.
BENCHMARK(BM_MsdfTextPage)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
