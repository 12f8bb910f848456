// The per-page road of a real document (GeoTopo-komprimiert.pdf) after capture: the tessellation
// jobs of every page and then its post-processing (transparent pass, colour, glyph and image
// meshes with their atlases, page and document text), each stage on all cores, beside the
// library's own 96 dpi raster of the same pages (`mutool draw`, one process, and one process per
// core). The pages' drawing commands are recorded by a small recorder of fills, strokes, texts and
// images in batches of 16 (no clips, layers or groups), so the figures cover the work after capture.

#include "page_recorder.hpp"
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
using namespace qx::core::bench;
namespace mupdf = qx::mupdf;

constexpr const char* DOCUMENT = QX_SHARED_DIR "/corpus/GeoTopo-komprimiert.pdf";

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
    capture::JobSettings settings = bench::job_settings();
    settings.max_transparent_items = 64;  // the setting's default
    double tessellation = 0, post = 0;
    std::size_t pages = 0, messages = 0;
    for (auto _ : state) {
        state.PauseTiming();
        std::vector<PageBatches> recorded = record_document(document->get());
        pages = recorded.size();
        std::mutex mutex;
        std::vector<tessellation::PageTessellationOutput> outputs;
        auto shared = tessellation_shared(settings, pages, mutex, outputs);
        std::vector<BatchJob> jobs = batch_jobs(recorded);
        auto [sender, receiver] = qx::engine::make_channel<document::LoaderMessage>();
        page_assets::PostProcessShared post_shared = bench::post_process_shared(*shared, pages, sender);
        state.ResumeTiming();

        const auto t0 = std::chrono::steady_clock::now();
        run_tessellation(shared, recorded, jobs);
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
