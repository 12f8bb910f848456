// Capture of every page of GeoTopo (117 pages of maps and text) on one thread: the library runs
// each page's contents and annotations into the capture device, whose batches go straight back to
// the pool as a tessellation job would give them back. The figure to set beside it is
// `mutool draw -r 96 -o /dev/null` of the same file (the library's own rasteriser, one run).

#include "capture/capture_device.hpp"
#include "qx_mupdf/context.hpp"
#include "qx_mupdf/layers.hpp"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <string>

namespace {

using namespace qx::core::capture;
namespace mupdf = qx::mupdf;

void capture_geotopo(benchmark::State& state) {
    auto document = mupdf::open_document(std::string(QX_SHARED_DIR) + "/corpus/GeoTopo-komprimiert.pdf");
    if (!document) {
        state.SkipWithError("GeoTopo-komprimiert.pdf does not open");
        return;
    }
    const auto defaults = mupdf::enable_every_layer(*document);
    const std::int32_t pages = mupdf::page_count(*document).value_or(0);
    std::vector<mupdf::Page> loaded;
    for (std::int32_t number = 0; number < pages; ++number) loaded.push_back(std::move(*mupdf::load_page(*document, number)));
    fz_context* ctx = mupdf::thread_context();
    std::uint64_t commands = 0;
    for (auto _ : state) {
        auto load = std::make_shared<LoadContext>();
        CaptureSetup setup;
        setup.settings.transparency_mode = static_cast<std::uint8_t>(TransparencyMode::Full);
        setup.load = load;
        setup.progress = make_page_progress(static_cast<std::size_t>(pages));
        setup.page_count = static_cast<std::size_t>(pages);
        setup.layer_defaults = defaults.value_or(std::vector<mupdf::LayerDefault>{});
        setup.spawn = [&load, &commands](std::uint64_t, CaptureBatch batch) {
            commands += batch.commands.size();
            load->batch_pool.give_back(std::move(batch));
        };
        fz_device* device = create_capture_device(std::move(setup));
        std::uint64_t annotation = 0;
        for (std::int32_t number = 0; number < pages; ++number) {
            fz_page* page = loaded[static_cast<std::size_t>(number)].get();
            aim_at_page(device, static_cast<std::uint64_t>(number), {});
            ErrorRecord* error = nullptr;
            guarded_page_run(ctx, page, device, &fz_identity, nullptr, &error);
            if (error) mupdf::error_from_record(error);
            end_run(device);
            if (pdf_page* pdf = pdf_page_from_fz_page(ctx, page)) {
                for (pdf_annot* annot = pdf_first_annot(ctx, pdf); annot; annot = pdf_next_annot(ctx, annot)) {
                    aim_at_annotation(device, (std::uint64_t{1} << 63) | annotation++);
                    guarded_annotation_run(ctx, annot, device, &fz_identity, nullptr, &error);
                    if (error) mupdf::error_from_record(error);
                    end_run(device);
                }
            }
        }
        fz_close_device(ctx, device);
        fz_drop_device(ctx, device);
    }
    state.counters["pages"] = benchmark::Counter(static_cast<double>(pages), benchmark::Counter::kIsIterationInvariantRate);
    state.counters["commands"] = static_cast<double>(commands) / static_cast<double>(state.iterations());
}
BENCHMARK(capture_geotopo)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
