// Page-asset uploads through the render world under the upload budget, against plain queue writes
// of the same data in the same run. The data is a synthetic stand-in for the page assets of a
// ~100-page book (GeoTopo-komprimiert.pdf): per page a colour mesh (20,000 vertices, 30,000
// indices) and a glyph mesh (8,000 vertices, 12,000 indices); every 10th page a 1024 × 1024
// glyph atlas; every 20th page a 2048 × 2048 image atlas with its full mip chain and a 64 KiB
// mask buffer. About 220 MiB in all.
//
// The argument is how many copies of that data go up at once (2 copies exceed one frame's budget).
// Counters: bytes per second (both), and for the budgeted run the frames from adding the assets
// to the last one resident (every frame resets the budget; frames run back to back).

#include "gpu_assets/image_plugin.hpp"
#include "gpu_assets/render_plugins.hpp"
#include "gpu_assets/storage_buffer_plugin.hpp"
#include "qx_engine/assets.hpp"
#include "qx_engine/core_plugins.hpp"
#include "qx_engine/sub_app_hooks.hpp"
#include "qx_render/render_app.hpp"
#include "qx_render/render_plugin.hpp"
#include "qx_render/render_resources.hpp"
#include "qx_shell/window/event_loop.hpp"

#include <benchmark/benchmark.h>

#include <vector>

namespace {

using namespace qx::core::gpu_assets;
namespace engine = qx::engine;
namespace gpu = qx::gpu;
namespace render = qx::render;

// One copy of the data comes to 220 assets: 100 colour meshes, 100 glyph meshes, 10 small and 5
// large atlases, and 5 masks. Changing this count changes the totals of both benchmarks.
constexpr int PAGES = 100;

// One copy of the data in main memory. Both benchmarks read it and neither alters it, so they move
// the same bytes; `bytes` is the payload that the throughput figures are based on.
struct PageAssets {
    std::vector<VitrelMesh<ColorVertex>> color;
    std::vector<VitrelMesh<ImageVertex>> glyphs;
    std::vector<VitrelImage> atlases;
    std::vector<VitrelStorageBuffer> masks;
    std::uint64_t bytes = 0;
};

template <class T>
qx::core::utils::SharedArray<T> filled(std::size_t count) {
    auto array = qx::core::utils::SharedArray<T>::zeroed(count);
    // The pattern is written over the raw bytes, so one function serves vertices, indices, texels
    // and mask words. The cast keeps the low 8 bits: byte 8 is 248 and byte 9 is 279 - 256 = 23.
    // The resulting indices and positions mean nothing, which is fine only because these meshes
    // are uploaded and not drawn.
    auto bytes = std::as_writable_bytes(array.writable());
    for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = std::byte(i * 31);
    return array;
}

// `levels` has to agree between the data size and the descriptor, because the upload walks the
// data level by level. A side of 2048 is 2 to the 11th, so its full chain down to 1 × 1 has 12
// levels.
VitrelImage atlas(std::uint32_t side, std::uint32_t levels) {
    const auto size = image_levels_bytes(side, side, levels);
    return {filled<std::uint8_t>(size),
            {.label = "VitrelImageTexture", .size = {side, side, 1}, .mip_level_count = levels,
             .usage = gpu::TextureUsage::TextureBinding | gpu::TextureUsage::CopyDst},
            {.label = "VitrelImageSampler"}};
}

const PageAssets& page_assets() {
    // Built on the first call and kept for the whole process. Both benchmarks call this before
    // their timed loop, so filling the arrays is not measured.
    static const PageAssets assets = [] {
        PageAssets a;
        for (int page = 0; page < PAGES; ++page) {
            a.color.push_back({filled<ColorVertex>(20'000), filled<std::uint32_t>(30'000), false});
            a.glyphs.push_back({filled<ImageVertex>(8'000), filled<std::uint32_t>(12'000), false});
            // Counted by hand as 16 bytes per colour vertex, 28 per image vertex and 4 per index,
            // which gives 712,000 bytes a page. A change to a vertex layout or to the counts above
            // must be repeated here, or the reported throughput is wrong.
            a.bytes += 20'000 * 16 + 30'000 * 4 + 8'000 * 28 + 12'000 * 4;
            if (page % 10 == 0) a.atlases.push_back(atlas(1024, 1));
            if (page % 20 == 0) {
                a.atlases.push_back(atlas(2048, 12));
                a.masks.push_back({filled<std::uint32_t>(16 * 1024)});
                a.bytes += 64 * 1024;
            }
        }
        // Atlases are added from their real data size, since a mip chain has no round number of
        // bytes.
        for (const auto& image : a.atlases) a.bytes += image.data.size();
        return a;
    }();
    return assets;
}

// One app, and so one device, serves both benchmarks. The event loop proxy is inserted ahead of
// the render plugin, the mesh plugins are added once per vertex type, and `finish` comes after the
// last plugin.
engine::App& upload_app() {
    static engine::App app = [] {
        engine::App made;
        made.add_plugins(engine::TaskPoolPlugin{}).add_plugins(engine::AssetPlugin{});
        made.insert_resource(qx::shell::EventLoopProxy{});
        render::RenderPlugin gpu;
        gpu.synchronous_pipeline_compilation = true;
        made.add_plugins(std::move(gpu));
        made.add_plugins(VitrelRenderPlugin{}).add_plugins(VitrelMeshPlugin<ColorVertex>{}).add_plugins(
            VitrelMeshPlugin<ImageVertex>{});
        made.finish();
        return made;
    }();
    return app;
}

// Counts what has arrived in the render world. Meshes of both vertex types are counted through one
// resource, so the result can be compared directly with the number of assets added.
std::size_t resident(engine::App& app) {
    std::size_t n = 0;
    render::render_app(app).with_world([&](engine::World& w) {
        n = w.resource<RenderVitrelMeshes>().size() + w.resource<RenderVitrelImages>().size() +
            w.resource<RenderVitrelStorageBuffers>().size();
    });
    return n;
}

// Waiting for the render world keeps frames from overlapping, so a call to `resident` afterwards
// sees the outcome of this very frame.
void frame(engine::App& app) {
    engine::update_with_sub_apps(app);
    render::render_app(app).wait_idle();
}

void BM_UploadThroughTheBudget(benchmark::State& state) {
    engine::App& app = upload_app();
    const PageAssets& assets = page_assets();
    const auto copies = static_cast<std::size_t>(state.range(0));
    // The resident count that marks the end of the upload: 220 for one copy, 440 for two.
    const std::size_t total =
        copies * (assets.color.size() + assets.glyphs.size() + assets.atlases.size() + assets.masks.size());
    double frames = 0;
    for (auto _ : state) {
        // The handles live outside the store so that the assets stay in use while the frames run;
        // clearing them below is what lets the resident count fall back to zero.
        std::vector<engine::Handle<VitrelMesh<ColorVertex>>> color;
        std::vector<engine::Handle<VitrelMesh<ImageVertex>>> glyphs;
        std::vector<engine::Handle<VitrelImage>> atlases;
        std::vector<engine::Handle<VitrelStorageBuffer>> masks;
        auto& world = app.world();
        auto& color_store = world.resource_mut<engine::Assets<VitrelMesh<ColorVertex>>>();
        auto& glyph_store = world.resource_mut<engine::Assets<VitrelMesh<ImageVertex>>>();
        auto& image_store = world.resource_mut<engine::Assets<VitrelImage>>();
        auto& mask_store = world.resource_mut<engine::Assets<VitrelStorageBuffer>>();
        for (std::size_t copy = 0; copy < copies; ++copy) {
            for (const auto& m : assets.color) color.push_back(color_store.add(m));
            for (const auto& m : assets.glyphs) glyphs.push_back(glyph_store.add(m));
            for (const auto& i : assets.atlases) atlases.push_back(image_store.add(i));
            for (const auto& b : assets.masks) masks.push_back(mask_store.add(b));
        }
        int used = 0;
        // The body runs at least once because added assets reach the render world only through a
        // frame. The loop ends only when every asset is resident, and it relies on the previous
        // iteration having drained the render world to zero.
        do {
            frame(app);
            ++used;
        } while (resident(app) < total);
        // Resident means created and written from the CPU's side; this wait puts the GPU's share
        // inside the timed part, as the plain benchmark does too.
        render::render_app(app).with_world(
            [](engine::World& w) { w.resource<render::RenderDevice>().device.poll(gpu::Device::PollMode::Wait); });
        frames += used;
        // Releasing the assets takes frames of its own, so it is left out of the time. Without it
        // the next iteration would start with old assets counted as resident and stop too early.
        state.PauseTiming();
        color.clear();
        glyphs.clear();
        atlases.clear();
        masks.clear();
        while (resident(app) > 0) frame(app);
        state.ResumeTiming();
    }
    // The sum over all iterations is divided by their number: 3 iterations of 2 frames each report
    // 2.
    state.counters["frames"] = benchmark::Counter(frames, benchmark::Counter::kAvgIterations);
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * copies * assets.bytes));
}
BENCHMARK(BM_UploadThroughTheBudget)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_PlainQueueWrites(benchmark::State& state) {
    engine::App& app = upload_app();
    const PageAssets& assets = page_assets();
    // The baseline takes its device from the same app but goes round the asset stores and the
    // render world, so no budget applies.
    const gpu::Device device = app.world().resource<render::RenderDevice>().device;
    const gpu::Queue queue = device.queue();
    const auto copies = static_cast<std::size_t>(state.range(0));
    for (auto _ : state) {
        // Declared inside the iteration, so the buffers and textures outlive the wait at its end,
        // and creating and releasing them is timed.
        std::vector<gpu::Buffer> buffers;
        std::vector<gpu::Texture> textures;
        const auto write = [&](std::span<const std::byte> data, gpu::BufferUsages usage) {
            // The size is rounded up to a multiple of 4, which buffer copies require: 5 bytes
            // would give 8.
            buffers.push_back(device.create_buffer({"plain", (data.size() + 3) / 4 * 4, usage | gpu::BufferUsage::CopyDst}));
            queue.write_buffer(buffers.back(), 0, data);
        };
        const auto write_mesh = [&](const auto& mesh) {
            write(std::as_bytes(mesh.vertices.span()), gpu::BufferUsage::Vertex);
            write(std::as_bytes(mesh.indices.span()), gpu::BufferUsage::Index);
        };
        // The levels lie one after another in the data, 4 bytes per texel. For a side of 2048,
        // level 1 starts at byte 16,777,216 and has a side of 1024. Only the width is used, so the
        // image must be square.
        const auto write_image = [&](const VitrelImage& image) {
            const auto& d = image.texture_descriptor;
            textures.push_back(device.create_texture(d));
            std::uint64_t offset = 0;
            for (std::uint32_t level = 0; level < d.mip_level_count; ++level) {
                const std::uint32_t side = std::max(1u, d.size.width >> level);
                const std::uint64_t size = std::uint64_t{side} * side * 4;
                queue.write_texture({.texture = textures.back(), .mip_level = level},
                                    std::as_bytes(image.data.span()).subspan(offset, size),
                                    {.bytes_per_row = side * 4}, {side, side, 1});
                offset += size;
            }
        };
        for (std::size_t copy = 0; copy < copies; ++copy) {
            for (const auto& m : assets.color) write_mesh(m);
            for (const auto& m : assets.glyphs) write_mesh(m);
            for (const auto& b : assets.masks) write(std::as_bytes(b.words.span()), gpu::BufferUsage::Storage);
            for (const auto& image : assets.atlases) write_image(image);
        }
        // Queue writes are held until the next submission; the empty one sends them off, so that
        // the wait has them to wait for.
        queue.submit({});
        device.poll(gpu::Device::PollMode::Wait);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * copies * assets.bytes));
}
BENCHMARK(BM_PlainQueueWrites)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
