#pragma once
// The shared state of a load's tessellation jobs and page post-processing, as the benchmarks set
// it up for a whole document on the calling threads.

#include "capture/job_settings.hpp"
#include "loading/device_capture.hpp"
#include "loading/load_job.hpp"
#include "page_assets/post_process.hpp"
#include "qx_engine/task_pool.hpp"
#include "tessellation/tessellation_job.hpp"

#include <cstdlib>
#include <memory>
#include <string>
#include <thread>

namespace qx::core::bench {

// Glyphs of 32 px, 8192-px textures, 256 MiB mesh and 128 MiB storage buffers, 0.05 px error.
inline capture::JobSettings job_settings() {
    capture::JobSettings settings;
    settings.desired_glyph_size = 32;
    settings.max_texture_width = settings.max_texture_height = 8192;
    settings.max_mesh_buffer_size = 256U << 20;
    settings.max_storage_buffer_size = 128U << 20;
    settings.max_error = 0.05F;
    return settings;
}

// The whole-document load's settings: `job_settings` with 64 transparent items and every
// transparency mode on.
inline capture::JobSettings load_settings() {
    capture::JobSettings settings = job_settings();
    settings.max_transparent_items = 64;
    settings.transparency_mode = 4;
    return settings;
}

// The document the load benchmarks read: QX_LOAD_BENCH_FILE, else the corpus's GeoTopo.
inline std::string load_bench_file() {
    const char* file = std::getenv("QX_LOAD_BENCH_FILE");
    return file != nullptr ? file : QX_SHARED_DIR "/corpus/GeoTopo-komprimiert.pdf";
}

// Every core on the async-compute pool, no I/O or compute workers: how the load job runs.
inline engine::TaskPoolOptions all_cores_async() {
    const unsigned cores = std::thread::hardware_concurrency();
    engine::TaskPoolOptions options;
    options.io = {0, 0, 0.0f};
    options.async_compute = {cores, cores, 1.0f};
    options.compute = {0, 0, 0.0f};
    return options;
}

// Starts the program's load job for `document` on the async-compute pool (it holds one worker, as
// in the program) with the real capture and page pipeline; its messages arrive on the receiver.
inline document::LoaderReceiver spawn_document_load(mupdf::DocumentHandle document, const capture::JobSettings& settings) {
    auto [sender, receiver] = engine::make_channel<document::LoaderMessage>();
    engine::AsyncComputeTaskPool::get()
        .spawn_with_priority(loading::LOAD_JOB_PRIORITY,
                             [input = loading::LoadJobInput{std::move(sender), std::move(document), settings,
                                                            loading::AbortCookie::create().value(),
                                                            loading::device_capture(loading::pipeline_page_work)}]() mutable {
                                 loading::run_load_job(std::move(input));
                             })
        .detach();
    return std::move(receiver);
}

// The jobs' shared state of a load of `pages` pages; its post_process is left to the caller.
inline std::shared_ptr<tessellation::TessellationShared> tessellation_shared(const capture::JobSettings& settings,
                                                                            std::size_t pages) {
    auto shared = std::make_shared<tessellation::TessellationShared>();
    shared->load = std::make_shared<capture::LoadContext>();
    shared->settings = settings;
    shared->abort = loading::AbortCookie::create().value();
    shared->progress = capture::make_page_progress(pages);
    shared->progress_count = pages;
    shared->glyphs = std::make_shared<page_assets::GlyphCache>(settings.desired_glyph_size);
    shared->images = std::make_shared<page_assets::ImageCache>(8192, 8192, settings.max_storage_buffer_size);
    shared->load->page_text.target = pages;
    return shared;
}

// Post-processing of the same load, sending into `sender`, its page jobs run at once.
inline page_assets::PostProcessShared post_process_shared(const tessellation::TessellationShared& shared,
                                                          std::size_t pages, document::LoaderSender sender) {
    return {shared.load,
            shared.settings,
            shared.abort,
            shared.progress,
            pages,
            std::move(sender),
            page_assets::glyph_cache_images(shared.glyphs),
            page_assets::image_cache_tiles(shared.images),
            [](std::uint64_t, std::function<void()> job) { job(); }};
}

}  // namespace qx::core::bench
