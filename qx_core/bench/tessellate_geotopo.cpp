// Capture of every GeoTopo page on one thread, as the load job runs it, with every batch's
// tessellation job on the async compute pool (all cores) until every page is complete, and in
// the second run each completed page's post-processing and page assets too (up to the messages
// sent); beside it, in the same run, `mutool draw -r 96 -o /dev/null` of the same file and the same raster on
// all cores (one `mutool draw` process per slice of pages).

#include "capture/capture_device.hpp"
#include "load_pipeline.hpp"
#include "page_assets/post_process.hpp"
#include "qx_engine/task_pool.hpp"
#include "qx_mupdf/context.hpp"
#include "qx_mupdf/layers.hpp"
#include "tessellation/job_spawner.hpp"

#include <benchmark/benchmark.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <mutex>
#include <string>
#include <thread>

namespace {

using namespace qx::core;
namespace mupdf = qx::mupdf;
using Clock = std::chrono::steady_clock;

const std::string GEOTOPO = std::string(QX_SHARED_DIR) + "/corpus/GeoTopo-komprimiert.pdf";

// Returns the wall time of one shell command, or -1 when its exit status is not zero. The caller
// does not test for -1: a failed command shows up as a counter of -1 and as a negative ratio.
double seconds_of(const std::string& command) {
    const auto start = Clock::now();
    if (std::system(command.c_str()) != 0) return -1;
    return std::chrono::duration<double>(Clock::now() - start).count();
}

// Each iteration builds its own shared state, caches and channel, so no iteration finds glyphs or
// images cached by the one before. The opened document, the loaded pages, their rectangles and the
// pool are made once before the loop and stay out of the sums kept here.
void tessellate_geotopo(benchmark::State& state) {
    const bool with_page_assets = state.range(0) != 0;
    auto document = mupdf::open_document(GEOTOPO);
    if (!document) {
        state.SkipWithError("GeoTopo-komprimiert.pdf does not open");
        return;
    }
    const auto defaults = mupdf::enable_every_layer(*document);
    const std::int32_t pages = mupdf::page_count(*document).value_or(0);
    std::vector<mupdf::Page> loaded;
    // Indexed by page number and complete before the first job is spawned. The spawner's callback
    // reads it by reference, so it must neither grow nor change while jobs run.
    std::vector<tessellation::PageRect> rects;
    fz_context* ctx = mupdf::thread_context();
    for (std::int32_t number = 0; number < pages; ++number) {
        loaded.push_back(std::move(*mupdf::load_page(*document, number)));
        const fz_rect r = fz_bound_page(ctx, loaded.back().get());
        rects.push_back({r.x0, r.y0, r.x1, r.y1});
    }
    qx::engine::TaskPool pool("tessellation", std::thread::hardware_concurrency());
    double capture_seconds = 0, total_seconds = 0;
    std::uint64_t messages = 0;
    std::atomic<std::uint64_t> glyph_items{0}, batches{0};
    for (auto _ : state) {
        const auto start = Clock::now();
        // The post-processing callback holds these three by reference, so the iteration must not
        // end before every page has been counted; the wait further down ensures that.
        std::mutex done_mutex;
        std::condition_variable done_signal;
        std::size_t completed = 0;
        auto shared = std::make_shared<tessellation::TessellationShared>();
        shared->load = std::make_shared<capture::LoadContext>();
        shared->settings.transparency_mode = static_cast<std::uint8_t>(capture::TransparencyMode::Full);
        shared->settings.max_error = 0.05f;
        shared->settings.desired_glyph_size = 32;
        shared->abort = loading::AbortCookie::create().value();
        shared->progress = capture::make_page_progress(std::size_t(pages));
        shared->progress_count = std::size_t(pages);
        // The 32 here repeats desired_glyph_size, and the 8192 of the image cache repeats the
        // maximum texture width and height set below. Change them together.
        shared->glyphs = std::make_shared<page_assets::GlyphCache>(32);
        shared->images = std::make_shared<page_assets::ImageCache>(8192, 8192, 1 << 27);
        shared->settings.max_texture_width = shared->settings.max_texture_height = 8192;
        shared->settings.max_mesh_buffer_size = 256U << 20;
        shared->settings.max_storage_buffer_size = 128U << 20;
        shared->load->page_text.target = std::size_t(pages);
        auto [sender, receiver] = qx::engine::make_channel<document::LoaderMessage>();
        const page_assets::PostProcessShared post_shared = bench::post_process_shared(*shared, std::size_t(pages), sender);
        // Called with a page's finished output. The glyphs are counted first because
        // post_process_page takes the page by move, and the page is counted as completed last, so
        // the time until complete includes the page assets when they are switched on.
        shared->post_process = [&](tessellation::PageTessellationOutput page) {
            std::uint64_t glyphs = page.glyphs.size();
            // Glyphs among the transparent items are counted as well: 120 plain glyphs and 4
            // transparent items of kind 3 add 124.
            for (const auto& item : page.transparent) glyphs += item.kind() == 3 ? 1 : 0;
            glyph_items += glyphs;
            if (with_page_assets) page_assets::post_process_page(std::move(page), post_shared);
            std::lock_guard lock(done_mutex);
            ++completed;
            // Signalled with the lock still held: the waiting thread cannot return from its wait,
            // and so cannot destroy the signal, before this call is done.
            done_signal.notify_one();
        };
        capture::CaptureSetup setup;
        // Copied, not shared: every setting has to be written to shared->settings before this
        // line, or the capture and the tessellation jobs would work with different values.
        setup.settings = shared->settings;
        setup.load = shared->load;
        setup.progress = shared->progress;
        setup.page_count = std::size_t(pages);
        setup.abort = shared->abort;
        setup.layer_defaults = defaults.value_or(std::vector<mupdf::LayerDefault>{});
        const auto spawn = tessellation::tessellation_spawner(shared, pool, [&](std::uint64_t p) { return rects[p]; });
        // Wraps the real spawner only to count the batches.
        setup.spawn = [&](std::uint64_t page, capture::CaptureBatch batch) {
            ++batches;
            spawn(page, std::move(batch));
        };
        fz_device* device = capture::create_capture_device(std::move(setup));
        std::uint64_t annotation = 0;
        for (std::int32_t number = 0; number < pages; ++number) {
            const auto index = static_cast<std::uint64_t>(number);
            fz_page* page = loaded[index].get();
            const auto& r = rects[index];
            // One device serves all pages, so it has to be aimed before each run and the run ended
            // after it.
            capture::aim_at_page(device, index, fz_make_rect(r[0], r[1], r[2], r[3]));
            ErrorRecord* error = nullptr;
            guarded_page_run(ctx, page, device, &fz_identity, nullptr, &error);
            if (error) mupdf::error_from_record(error);
            capture::end_run(device);
            if (pdf_page* pdf = pdf_page_from_fz_page(ctx, page)) {
                for (pdf_annot* annot = pdf_first_annot(ctx, pdf); annot; annot = pdf_next_annot(ctx, annot)) {
                    // The top bit keeps annotation numbers apart from page indexes, which never
                    // reach it. The counter runs on across pages, so the first annotation gets
                    // 2^63, the next 2^63 + 1, and no number comes twice in an iteration.
                    capture::aim_at_annotation(device, (std::uint64_t{1} << 63) | annotation++);
                    guarded_annotation_run(ctx, annot, device, &fz_identity, nullptr, &error);
                    if (error) mupdf::error_from_record(error);
                    capture::end_run(device);
                }
            }
            shared->progress[index].set_capture_finished();
            // Read after the page's last annotation and before the device is aimed at the next
            // page, since page_finished_job is given the number of jobs that belong to this page.
            const std::uint64_t jobs = capture::jobs_spawned(device);
            // Everything is captured by value, the rectangle included, because the loop's
            // variables are gone when a later page is being captured. The task is detached; its
            // end is noticed only through the completed count.
            pool.spawn_for_page(index, [shared, index, r, jobs] {
                    tessellation::page_finished_job(shared, index, r, jobs);
                }).detach();
        }
        // Tessellation already runs on the pool during the capture, so this is the capture
        // thread's own time and not a phase free of other work.
        capture_seconds += std::chrono::duration<double>(Clock::now() - start).count();
        {
            std::unique_lock lock(done_mutex);
            // The predicate covers pages that completed before the wait began, and a document of
            // no pages passes at once. A page that never reached the callback would block here for
            // good.
            done_signal.wait(lock, [&] { return completed == std::size_t(pages); });
        }
        // Taken before the device is closed and the messages are drained, so neither counts
        // towards until_complete_s; the benchmark's own time per iteration does include them.
        total_seconds += std::chrono::duration<double>(Clock::now() - start).count();
        fz_close_device(ctx, device);
        fz_drop_device(ctx, device);
        while (receiver.try_recv()) ++messages;
    }
    const double iterations = double(state.iterations());
    const double raster = seconds_of("mutool draw -q -r 96 -o /dev/null '" + GEOTOPO + "' 2>/dev/null");
    const double raster_all = seconds_of(std::string(QX_SHARED_DIR) + "/tools/raster-all-cores.sh '" + GEOTOPO + "'");
    const double ours = total_seconds / iterations;
    state.counters["pages"] = double(pages);
    state.counters["capture_s"] = capture_seconds / iterations;
    state.counters["until_complete_s"] = ours;
    // Only the remainder after the last page was captured: 0.8 s of capture and 1.1 s until
    // complete give 0.3 s.
    state.counters["tessellation_after_capture_s"] = ours - capture_seconds / iterations;
    state.counters["batches"] = double(batches) / iterations;
    state.counters["glyph_items"] = double(glyph_items) / iterations;
    state.counters["loader_messages"] = double(messages) / iterations;
    state.counters["mutool_draw_s"] = raster;
    state.counters["mutool_all_cores_s"] = raster_all;
    // Below 1 means faster than mutool: 1.5 s against 3 s gives 0.5. The mutool commands run once
    // per argument, after the loop, while ours is a mean over the iterations.
    state.counters["ratio_to_mutool"] = ours / raster;
    state.counters["ratio_to_all_cores"] = ours / raster_all;
}
BENCHMARK(tessellate_geotopo)->ArgName("page_assets")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

BENCHMARK_MAIN();
