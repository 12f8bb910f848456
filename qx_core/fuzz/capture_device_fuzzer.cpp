// Arbitrary bytes as a PDF through the capture device: the first byte picks the transparency
// mode, the rest is the file. Every page (at most 4) runs its contents and annotations into the
// device with every optional-content group enabled; after each page its batches are replayed by
// tessellation jobs on this thread and the page finished. Failures must come back as values: no
// crash, no leak, no undefined behaviour.
#include "capture/capture_device.hpp"
#include "log/log_facility.hpp"
#include "qx_mupdf/context.hpp"
#include "qx_mupdf/layers.hpp"
#include "tessellation/tessellation_job.hpp"

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace {

using namespace qx::core::capture;
namespace mupdf = qx::mupdf;

constexpr std::int32_t MAX_PAGES = 4;

void consume(ErrorRecord*& error)
{
    if (error)
        (void)mupdf::error_from_record(error);
    error = nullptr;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size < 1)
        return 0;
    static const bool quiet = [] {
        qx::core::log::install_log_output(nullptr);  // warnings are filtered and dropped
        return true;
    }();
    (void)quiet;
    auto document = mupdf::open_document_from_memory(
        std::as_bytes(std::span(data + 1, size - 1)), "application/pdf");
    if (!document)
        return 0;
    const auto defaults = mupdf::enable_every_layer(*document);
    const std::int32_t pages = std::min(mupdf::page_count(*document).value_or(0), MAX_PAGES);
    if (pages <= 0)
        return 0;

    fz_context* ctx = mupdf::thread_context();
    namespace tessellation = qx::core::tessellation;
    auto shared = std::make_shared<tessellation::TessellationShared>();
    shared->load = std::make_shared<LoadContext>();
    shared->settings.transparency_mode = static_cast<std::uint8_t>(data[0] % 5);
    shared->settings.max_error = 0.05F;
    shared->abort = qx::core::loading::AbortCookie::create().value();
    shared->progress = make_page_progress(static_cast<std::size_t>(pages));
    shared->progress_count = static_cast<std::size_t>(pages);
    shared->glyphs = std::make_shared<qx::core::page_assets::GlyphCache>(32);
    shared->images = std::make_shared<qx::core::page_assets::ImageCache>(2048, 2048, 1 << 24);
    shared->post_process = [](tessellation::PageTessellationOutput) {};
    auto& load = shared->load;
    std::vector<CaptureBatch> batches;
    CaptureSetup setup;
    setup.settings = shared->settings;
    setup.load = load;
    setup.progress = shared->progress;
    setup.page_count = static_cast<std::size_t>(pages);
    setup.document = *document;
    setup.layer_defaults = defaults.value_or(std::vector<mupdf::LayerDefault>{});
    setup.spawn = [&batches](std::uint64_t, CaptureBatch batch) { batches.push_back(std::move(batch)); };
    fz_device* device = create_capture_device(std::move(setup));
    std::uint64_t annotation = 0;
    for (std::int32_t number = 0; number < pages; ++number) {
        auto page = mupdf::load_page(*document, number);
        if (!page)
            continue;
        ErrorRecord* error = nullptr;
        const fz_matrix flip = fz_make_matrix(1, 0, 0, -1, 0, 0);
        const fz_rect rect = fz_transform_rect(mupdf::page_bounds(*page).value_or(fz_empty_rect), flip);
        const auto index = static_cast<std::uint64_t>(number);
        aim_at_page(device, index, rect);
        guarded_page_run(ctx, page->get(), device, &flip, nullptr, &error);
        consume(error);
        end_run(device);
        if (pdf_page* pdf = pdf_page_from_fz_page(ctx, page->get())) {
            for (pdf_annot* annot = pdf_first_annot(ctx, pdf); annot; annot = pdf_next_annot(ctx, annot)) {
                aim_at_annotation(device, (std::uint64_t{1} << 63) | annotation++);
                guarded_annotation_run(ctx, annot, device, &flip, nullptr, &error);
                consume(error);
                end_run(device);
            }
        }
        // Replayed batches go back to the pool to be reused by later pages.
        for (CaptureBatch& batch : batches)
            tessellation::run_tessellation_job({shared, std::move(batch), index, {rect.x0, rect.y0, rect.x1, rect.y1}});
        batches.clear();
        tessellation::page_finished_job(shared, index, {rect.x0, rect.y0, rect.x1, rect.y1}, jobs_spawned(device));
    }
    fz_close_device(ctx, device);
    fz_drop_device(ctx, device);
    return 0;
}
