/*
 * Joins a capture device to the work done for each page and offers that work in two forms: one
 * that only frees the captured batches, and the full pipeline of tessellation, glyph and image
 * caches and post-processing. device_capture returns a factory that first builds the work, then
 * enables the layers and creates the device around the work's tessellate callback. The aimed and
 * finish_page callbacks stay with DeviceCapture, which stores a page's rectangle when aimed and
 * passes the same one on when the page is finished.
 */
#include "loading/device_capture.hpp"

#include "capture/capture_device.hpp"
#include "page_assets/post_process.hpp"
#include "tessellation/job_spawner.hpp"
#include "tessellation/tessellation_job.hpp"
#include "qx_engine/task_pool.hpp"
#include "qx_mupdf/context.hpp"
#include "qx_mupdf/layers.hpp"

#include <algorithm>
#include <mutex>
#include <utility>

namespace qx::core::loading {
namespace {

class DeviceCapture final : public PageCapture {
public:
    DeviceCapture(fz_device* device, PageWork work) : device_(device), work_(std::move(work)) {}
    // Drops the reference this object took over from its creator; a copy would drop it a second
    // time, so copying is deleted.
    ~DeviceCapture() override { fz_drop_device(mupdf::thread_context(), device_); }
    DeviceCapture(const DeviceCapture&) = delete;
    DeviceCapture& operator=(const DeviceCapture&) = delete;

    fz_device* device() override { return device_; }
    // The pages run y-flipped: the device, the tessellation's page clip and the page quad take the
    // page's rectangle in page space, where the captured content lies.
    void aim_at_page(std::uint64_t page, const fz_rect& library_rect, bool) override {
        const capture::Box box = page_space(library_rect);
        rect_ = {box.min_x, box.min_y, box.max_x, box.max_y};
        // Runs before the device is aimed, so the work knows the new rectangle before content of
        // this page can reach it. The callback is optional, and the release-only work leaves it
        // unset.
        if (work_.aimed) work_.aimed(page, rect_);
        capture::aim_at_page(device_, page, rect_);
    }
    void aim_at_annotation(std::uint64_t id) override { capture::aim_at_annotation(device_, id); }
    void end_run() override { capture::end_run(device_); }
    void finish_page(std::uint64_t page) override {
        if (work_.finish_page) work_.finish_page(page, rect_, capture::jobs_spawned(device_));
    }

private:
    fz_device* device_;
    PageWork work_;
    fz_rect rect_{};
};

}  // namespace

// Keeps the page's progress counts going without producing anything from the content.
PageWork release_only_page_work(capture::PageProgressArray progress) {
    PageWork work;
    work.tessellate = [progress](std::uint64_t page, capture::CaptureBatch batch) {
        engine::AsyncComputeTaskPool::get()
            .spawn_for_page(page, [progress, page, batch = std::move(batch)]() mutable {
                // The batch is emptied first, so a job counts as done only after its content has
                // been released.
                batch.clear();
                progress[page].count_tessellation_done();
            })
            .detach();
    };
    work.finish_page = [progress](std::uint64_t page, const fz_rect&, std::uint64_t) {
        progress[page].schedule_post(0);
    };
    return work;
}

PageWork pipeline_page_work(const CaptureStart& start) {
    engine::TaskPool& pool = engine::AsyncComputeTaskPool::get();
    const capture::JobSettings& settings = start.settings;
    constexpr std::uint64_t MIN_MASK_BYTES = 16ULL << 20;
    constexpr std::uint64_t MAX_MASK_BYTES = 256ULL << 20;
    // Held by reference count because the callbacks returned from here use it long after this
    // function has ended.
    auto shared = std::make_shared<tessellation::TessellationShared>();
    shared->document = start.document;
    shared->load = start.context;
    shared->settings = settings;
    shared->abort = start.abort_cookie;
    shared->progress = start.progress;
    shared->progress_count = start.page_count;
    shared->glyphs = std::make_shared<page_assets::GlyphCache>(settings.desired_glyph_size);
    // The last argument follows the device's storage buffer limit but stays within 16 and 256 MiB:
    // a limit of 8 MiB gives 16, and one of 1 GiB gives 256.
    shared->images = std::make_shared<page_assets::ImageCache>(
        settings.max_texture_width, settings.max_texture_height,
        std::clamp<std::uint64_t>(settings.max_storage_buffer_size, MIN_MASK_BYTES, MAX_MASK_BYTES));
    start.context->page_text.target = start.page_count;
    // Comes after both caches because it takes the glyph cache's images and the image cache's
    // tiles.
    shared->post_process = page_assets::page_post_processor(std::make_shared<const page_assets::PostProcessShared>(
        page_assets::PostProcessShared{start.context, settings, start.abort_cookie, start.progress, start.page_count,
                                       start.sender, page_assets::glyph_cache_images(shared->glyphs),
                                       page_assets::image_cache_tiles(shared->images),
                                       page_assets::pool_page_jobs(pool)}));
    // The rectangle of the page being captured, read by the spawner on the load job's thread.
    auto current = std::make_shared<tessellation::PageRect>();
    PageWork work;
    // One slot serves all pages, and the spawner's lambda ignores the page number it is given.
    // Each page must therefore be aimed before its first batch, or that batch would get the
    // previous page's rectangle.
    work.aimed = [current](std::uint64_t, const fz_rect& rect) { *current = {rect.x0, rect.y0, rect.x1, rect.y1}; };
    work.tessellate = tessellation::tessellation_spawner(shared, pool, [current](std::uint64_t) { return *current; });
    work.finish_page = [shared](std::uint64_t page, const fz_rect& rect, std::uint64_t jobs) {
        tessellation::page_finished_job(shared, page, {rect.x0, rect.y0, rect.x1, rect.y1}, jobs);
    };
    return work;
}

MakePageCapture device_capture(std::function<PageWork(const CaptureStart&)> work) {
    return [work = std::move(work)](CaptureStart start) -> std::unique_ptr<PageCapture> {
        PageWork page_work = work(start);
        std::vector<mupdf::LayerDefault> layers;
        {
            // The lock covers only the layer change on the shared document and is released before
            // the device is created.
            std::lock_guard lock(start.context->document_calls.mutex);
            // If the layers cannot be enabled, the capture goes on with an empty list of defaults.
            layers = mupdf::enable_every_layer(start.document).value_or(std::vector<mupdf::LayerDefault>{});
        }
        // The setup receives a copy of tessellate, so moving the whole page_work into
        // DeviceCapture below does not take the callback away from the device.
        capture::CaptureSetup setup{start.settings, start.context, start.progress, start.page_count,
                                    start.abort_cookie, start.sender, start.document, std::move(layers),
                                    page_work.tessellate};
        return std::make_unique<DeviceCapture>(capture::create_capture_device(std::move(setup)), std::move(page_work));
    };
}

}  // namespace qx::core::loading
