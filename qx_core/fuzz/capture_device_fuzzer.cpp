// Arbitrary bytes as a PDF through the capture device: the first byte picks the transparency
// mode, the rest is the file. Every page (at most 4) runs its contents and annotations into the
// device with every optional-content group enabled; the batches are collected and released with
// the device. Failures must come back as values: no crash, no leak, no undefined behaviour.
#include "capture/capture_device.hpp"
#include "log/log_facility.hpp"
#include "qx_mupdf/context.hpp"
#include "qx_mupdf/layers.hpp"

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
    auto load = std::make_shared<LoadContext>();
    std::vector<CaptureBatch> batches;
    CaptureSetup setup;
    setup.settings.transparency_mode = static_cast<std::uint8_t>(data[0] % 5);
    setup.load = load;
    setup.progress = make_page_progress(static_cast<std::size_t>(pages));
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
        aim_at_page(device, static_cast<std::uint64_t>(number), {});
        const fz_matrix flip = fz_make_matrix(1, 0, 0, -1, 0, 0);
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
        // Half the batches go back to the pool to be reused by later pages.
        for (std::size_t i = 0; i < batches.size(); i += 2)
            load->batch_pool.give_back(std::move(batches[i]));
    }
    fz_close_device(ctx, device);
    fz_drop_device(ctx, device);
    return 0;
}
