// The transparent pass and the transparent-mesh job over every page of two real documents
// (GeoTopo-komprimiert.pdf and transparency_groups.pdf, groups recorded), one page after another
// on one thread, in transparent items per second. The pages are recorded and tessellated once;
// each round works on fresh copies of their lists.

#include "page_assets/transparent_meshes.hpp"
#include "page_recorder.hpp"
#include "qx_mupdf/document.hpp"

#include <benchmark/benchmark.h>

#include <chrono>
#include <string>

namespace {

using namespace qx::core;
using namespace qx::core::bench;

// One page's tessellation output as values. The mesh job takes the transparent list by move, so a
// set of lists serves a single round, and the page number travels with them because the job's
// context needs it.
struct PageLists {
    std::vector<tessellation::OpaqueGeometry> solid, line;
    std::vector<tessellation::ImageItem> images;
    std::vector<tessellation::GlyphItem> glyphs;
    std::vector<tessellation::RawTransparentItem> transparent;
    std::uint64_t page = 0;
};

capture::JobSettings bench_settings() {
    capture::JobSettings settings = bench::job_settings();
    settings.max_transparent_items = 64;  // the setting's default
    return settings;
}

// Two clocks run beside the benchmark's own timer: one for the pass, one for the mesh job. Both
// are summed over all rounds, while the item count is that of one round, so a rate is items ×
// rounds ÷ seconds: 500 items in 5 rounds taking 0.25 s give 10,000 per second.
void transparent_assets(benchmark::State& state, const char* name) {
    const std::string file = std::string(QX_SHARED_DIR "/corpus/") + name;
    auto document = qx::mupdf::open_document(file.c_str());
    if (!document) {
        state.SkipWithError("the document does not open");
        return;
    }
    const capture::JobSettings settings = bench_settings();
    std::vector<PageBatches> recorded = record_document(document->get(), true);
    std::mutex mutex;
    std::vector<tessellation::PageTessellationOutput> outputs;
    auto shared = tessellation_shared(settings, recorded.size(), mutex, outputs);
    std::vector<BatchJob> jobs = batch_jobs(recorded);
    run_tessellation(shared, recorded, jobs);
    std::vector<PageLists> pages;
    std::size_t items = 0;
    for (auto& output : outputs) {
        // Puts the items in ascending order key before the pass sees them. It happens once, during
        // setup, so the sort is in none of the reported times.
        std::sort(output.transparent.begin(), output.transparent.end(),
                  [](const auto& a, const auto& b) { return a.order_key < b.order_key; });
        items += output.transparent.size();
        pages.push_back({output.solid, output.line, output.images, output.glyphs, output.transparent, output.page_index});
    }
    auto [sender, receiver] = qx::engine::make_channel<document::LoaderMessage>();
    // Page 0 only fills the field; each page's copy of this context gets its own number before the
    // job runs.
    const page_assets::PageJobContext context{settings,       0, shared->progress, shared->progress_count,
                                              shared->abort, sender};
    const auto tiles = page_assets::image_cache_tiles(shared->images);
    const auto glyphs = page_assets::glyph_cache_images(shared->glyphs);
    double pass = 0, job = 0;
    std::size_t results = 0, commands = 0;
    for (auto _ : state) {
        // Copying the lists can cost as much as the work under test, so the timer stands still
        // meanwhile.
        state.PauseTiming();
        std::vector<PageLists> round = pages;
        state.ResumeTiming();
        // Reset each round, so the counter reports the pages of one round and not a sum over the
        // rounds.
        results = 0;
        for (PageLists& page : round) {
            const auto t0 = std::chrono::steady_clock::now();
            auto result = page_assets::process_transparent_items(page.solid, page.line, page.images, page.glyphs,
                                                                 page.transparent, settings.max_transparent_items,
                                                                 *shared->abort);
            // This moment ends the pass and starts the job, so copying the context counts towards
            // the job. A page without a result adds to the pass time alone.
            const auto t1 = std::chrono::steady_clock::now();
            pass += std::chrono::duration<double>(t1 - t0).count();
            if (!result) continue;
            ++results;
            page_assets::PageJobContext page_context = context;
            page_context.page = page.page;
            page_assets::build_transparent_meshes(page_context, tiles, glyphs, std::move(*result),
                                                  std::move(page.transparent));
            job += std::chrono::duration<double>(std::chrono::steady_clock::now() - t1).count();
        }
        // Emptying the channel after each round keeps messages from piling up across rounds. Only
        // transparent pages add to the command count; other messages are dropped.
        state.PauseTiming();
        commands = 0;
        while (auto message = receiver.try_recv()) {
            if (auto* art = std::get_if<document::loader::TransparentPage>(&*message)) commands += art->art.commands.size();
        }
        state.ResumeTiming();
    }
    const double rounds = static_cast<double>(state.iterations());
    state.counters["pages"] = static_cast<double>(pages.size());
    state.counters["items"] = static_cast<double>(items);
    state.counters["pages_with_result"] = static_cast<double>(results);
    state.counters["commands"] = static_cast<double>(commands);
    state.counters["pass_items_per_s"] = pass > 0 ? static_cast<double>(items) * rounds / pass : 0;
    state.counters["job_items_per_s"] = job > 0 ? static_cast<double>(items) * rounds / job : 0;
    state.counters["pass_ms"] = pass * 1000 / rounds;
    state.counters["job_ms"] = job * 1000 / rounds;
}
// With a fixed iteration count the library need not call the function repeatedly to find one, and
// each such call would record and tessellate the document again.
BENCHMARK_CAPTURE(transparent_assets, geotopo, "GeoTopo-komprimiert.pdf")->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK_CAPTURE(transparent_assets, groups, "transparency_groups.pdf")->Unit(benchmark::kMillisecond)->Iterations(20);

}  // namespace
BENCHMARK_MAIN();
