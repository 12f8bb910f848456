// The per-page road of a real document (GeoTopo-komprimiert.pdf) after capture: the tessellation
// jobs of every page and then its post-processing (transparent stand-in, colour, glyph and image
// meshes with their atlases, page and document text), each stage on all cores, beside the
// library's own 96 dpi raster of the same pages (`mutool draw`, one process, and one process per
// core). The pages' drawing commands are recorded by a small recorder of fills, strokes, texts and
// images in batches of 16 (no clips, layers or groups), so the figures cover the work after capture.

#include "capture/capture_batch.hpp"
#include "page_assets/post_process.hpp"
#include "qx_mupdf/context.hpp"
#include "qx_mupdf/document.hpp"
#include "tessellation/tessellation_job.hpp"

#include <mupdf/fitz.h>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace qx::core;
namespace mupdf = qx::mupdf;

constexpr const char* DOCUMENT = QX_SHARED_DIR "/corpus/GeoTopo-komprimiert.pdf";

template <class Work>
void on_all_cores(std::size_t count, Work&& work) {
    const unsigned threads = std::max(1u, std::thread::hardware_concurrency());
    std::atomic<std::size_t> next{0};
    std::vector<std::thread> pool;
    for (unsigned t = 0; t < threads; ++t) {
        pool.emplace_back([&] {
            for (std::size_t i = next++; i < count; i = next++) work(i);
        });
    }
    for (std::thread& thread : pool) thread.join();
}

struct PageBatches {
    std::vector<capture::CaptureBatch> batches;
    tessellation::PageRect rect{};
};

struct Recorder {
    fz_device base;
    PageBatches* page;
    capture::CaptureBatch* current;
    std::uint32_t commands;
    const fz_text* last_text;
};

Recorder& recorder(fz_device* device) { return *reinterpret_cast<Recorder*>(device); }

capture::Matrix matrix_of(fz_matrix m) { return {m.a, m.b, m.c, m.d, m.e, m.f}; }

void record(fz_device* device, capture::CaptureCommand command) {
    Recorder& r = recorder(device);
    r.current->commands.push_back(std::move(command));
    ++r.commands;
    if (r.current->commands.size() == 16) {
        r.page->batches.emplace_back();
        r.current = &r.page->batches.back();
        r.current->batch_index = r.page->batches.size() - 1;
        r.current->command_index = r.commands;
        r.current->depth_order = r.commands + 1;
    }
}

void set_color(fz_context* ctx, fz_device* device, fz_colorspace* space, const float* color, float alpha) {
    float rgb[3] = {0, 0, 0};
    if (space != nullptr) fz_convert_color(ctx, space, color, fz_device_rgb(ctx), rgb, nullptr, fz_default_color_params);
    record(device, capture::command::SetColor{{rgb[0], rgb[1], rgb[2], alpha}});
}

// Records every page; the document stays open while its batches live (Type 3 glyphs).
std::vector<PageBatches> record_document(fz_document* document) {
    fz_context* ctx = mupdf::thread_context();
    std::vector<PageBatches> pages(static_cast<std::size_t>(fz_count_pages(ctx, document)));
    for (std::size_t number = 0; number < pages.size(); ++number) {
        fz_page* page = fz_load_page(ctx, document, static_cast<int>(number));
        const fz_rect bounds = fz_bound_page(ctx, page);
        pages[number].rect = {bounds.x0, bounds.y0, bounds.x1, bounds.y1};
        pages[number].batches.emplace_back();
        pages[number].batches.back().depth_order = 1;
        auto* device = reinterpret_cast<Recorder*>(fz_new_device_of_size(ctx, sizeof(Recorder)));
        device->page = &pages[number];
        device->current = &pages[number].batches.back();
        device->base.fill_path = [](fz_context* c, fz_device* d, const fz_path* path, int even_odd, fz_matrix m,
                                    fz_colorspace* space, const float* color, float alpha, fz_color_params) {
            set_color(c, d, space, color, alpha);
            if (auto offset = capture::append_packed_path(*recorder(d).current, path)) {
                record(d, capture::command::FillPath{matrix_of(m), *offset, std::uint8_t(even_odd ? 1 : 0)});
            }
        };
        device->base.stroke_path = [](fz_context* c, fz_device* d, const fz_path* path, const fz_stroke_state* stroke,
                                      fz_matrix m, fz_colorspace* space, const float* color, float alpha,
                                      fz_color_params) {
            set_color(c, d, space, color, alpha);
            if (auto offset = capture::append_packed_path(*recorder(d).current, path)) {
                record(d, capture::command::StrokePath{matrix_of(m), *offset, fz_keep_stroke_state(c, stroke)});
            }
        };
        device->base.fill_text = [](fz_context* c, fz_device* d, const fz_text* text, fz_matrix m,
                                    fz_colorspace* space, const float* color, float alpha, fz_color_params) {
            set_color(c, d, space, color, alpha);
            const std::uint8_t fresh = text != recorder(d).last_text ? 1 : 0;
            recorder(d).last_text = text;
            record(d, capture::command::FillText{matrix_of(m), fz_keep_text(c, text), fresh});
        };
        device->base.fill_image = [](fz_context* c, fz_device* d, fz_image* image, fz_matrix m, float alpha,
                                     fz_color_params) {
            capture::command::Image command;
            command.matrix = matrix_of(m);
            command.image = fz_keep_image(c, image);
            command.alpha = alpha;
            record(d, command);
        };
        fz_run_page(ctx, page, &device->base, fz_identity, nullptr);
        fz_close_device(ctx, &device->base);
        fz_drop_device(ctx, &device->base);
        fz_drop_page(ctx, page);
    }
    return pages;
}

double seconds_of(const char* command) {
    const auto start = std::chrono::steady_clock::now();
    if (std::system(command) != 0) return -1.0;
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

void page_pipeline_after_capture(benchmark::State& state) {
    auto document = mupdf::open_document(DOCUMENT);
    if (!document) {
        state.SkipWithError("the document does not open");
        return;
    }
    capture::JobSettings settings;
    settings.desired_glyph_size = 32;
    settings.max_texture_width = settings.max_texture_height = 8192;
    settings.max_mesh_buffer_size = 256U << 20;
    settings.max_storage_buffer_size = 128U << 20;
    settings.max_error = 0.05F;
    double tessellation = 0, post = 0;
    std::size_t pages = 0, messages = 0;
    for (auto _ : state) {
        state.PauseTiming();
        std::vector<PageBatches> recorded = record_document(document->get());
        pages = recorded.size();
        auto shared = std::make_shared<tessellation::TessellationShared>();
        shared->load = std::make_shared<capture::LoadContext>();
        shared->settings = settings;
        shared->abort = loading::AbortCookie::create().value();
        shared->progress = capture::make_page_progress(pages);
        shared->progress_count = pages;
        shared->glyphs = std::make_shared<page_assets::GlyphCache>(settings.desired_glyph_size);
        shared->images = std::make_shared<page_assets::ImageCache>(8192, 8192, settings.max_storage_buffer_size);
        std::mutex mutex;
        std::vector<tessellation::PageTessellationOutput> outputs;
        shared->post_process = [&](tessellation::PageTessellationOutput page) {
            std::lock_guard lock(mutex);
            outputs.push_back(std::move(page));
        };
        struct Job {
            std::size_t page;
            capture::CaptureBatch* batch;
        };
        std::vector<Job> jobs;
        for (std::size_t p = 0; p < pages; ++p) {
            for (auto& batch : recorded[p].batches) jobs.push_back({p, &batch});
        }
        auto [sender, receiver] = qx::engine::make_channel<document::LoaderMessage>();
        page_assets::PostProcessShared post_shared{shared->load,
                                                   settings,
                                                   shared->abort,
                                                   shared->progress,
                                                   pages,
                                                   sender,
                                                   page_assets::glyph_cache_images(shared->glyphs),
                                                   page_assets::image_cache_tiles(shared->images),
                                                   [](std::uint64_t, std::function<void()> job) { job(); }};
        shared->load->page_text.target = pages;
        state.ResumeTiming();

        const auto t0 = std::chrono::steady_clock::now();
        on_all_cores(jobs.size(), [&](std::size_t i) {
            tessellation::run_tessellation_job({shared, std::move(*jobs[i].batch), jobs[i].page, recorded[jobs[i].page].rect});
        });
        for (std::size_t p = 0; p < pages; ++p) {
            tessellation::page_finished_job(shared, p, recorded[p].rect, recorded[p].batches.size());
        }
        const auto t1 = std::chrono::steady_clock::now();
        on_all_cores(outputs.size(), [&](std::size_t i) { page_assets::post_process_page(std::move(outputs[i]), post_shared); });
        const auto t2 = std::chrono::steady_clock::now();
        tessellation += std::chrono::duration<double>(t1 - t0).count();
        post += std::chrono::duration<double>(t2 - t1).count();

        state.PauseTiming();
        messages = 0;
        while (receiver.try_recv()) ++messages;
        outputs.clear();
        recorded.clear();
        state.ResumeTiming();
    }
    const double rounds = static_cast<double>(state.iterations());
    state.counters["pages"] = static_cast<double>(pages);
    state.counters["messages"] = static_cast<double>(messages);
    state.counters["tessellation_s"] = tessellation / rounds;
    state.counters["post_processing_s"] = post / rounds;
    const std::string file = DOCUMENT;
    const double raster = seconds_of(("mutool draw -q -r 96 -o /dev/null '" + file + "' 2>/dev/null").c_str());
    const double raster_all =
        seconds_of(("sh '" QX_SHARED_DIR "/tools/raster-all-cores.sh' '" + file + "' 2>/dev/null").c_str());
    state.counters["mutool_s"] = raster;
    state.counters["mutool_all_cores_s"] = raster_all;
    const double ours = (tessellation + post) / rounds;
    state.counters["ratio"] = raster > 0 ? ours / raster : 0;
    state.counters["ratio_all_cores"] = raster_all > 0 ? ours / raster_all : 0;
}
BENCHMARK(page_pipeline_after_capture)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

}  // namespace
BENCHMARK_MAIN();
