// Text search over the whole-document text of a real document (GeoTopo-komprimiert.pdf) for a
// frequent and a rare word (the search task alone, on the calling thread), and the two-point
// selection per call on its page with the most glyphs. The text is made as a load makes it: the
// capture device, the tessellation jobs and the page post-processing, once before the figures.

#include "capture/capture_device.hpp"
#include "document/selection.hpp"
#include "document/text_search.hpp"
#include "load_pipeline.hpp"
#include "page_assets/post_process.hpp"
#include "qx_mupdf/context.hpp"
#include "qx_mupdf/document.hpp"
#include "tessellation/tessellation_job.hpp"

#include <benchmark/benchmark.h>

#include <map>
#include <random>
#include <sstream>

namespace {

using namespace qx::core;
namespace mupdf = qx::mupdf;

constexpr const char* DOCUMENT = QX_SHARED_DIR "/corpus/GeoTopo-komprimiert.pdf";

// The document's whole text, or null when it does not open.
std::shared_ptr<const document::TextData> load_whole_text() {
    auto opened = mupdf::open_document(DOCUMENT);
    if (!opened) return nullptr;
    fz_context* ctx = mupdf::thread_context();
    const auto pages = static_cast<std::size_t>(mupdf::page_count(*opened).value_or(0));
    const capture::JobSettings settings = bench::job_settings();
    auto shared = bench::tessellation_shared(settings, pages);
    std::vector<tessellation::PageTessellationOutput> outputs;
    // The jobs are called directly on this thread further down, so the outputs are collected
    // without a lock.
    shared->post_process = [&](tessellation::PageTessellationOutput page) { outputs.push_back(std::move(page)); };

    std::vector<std::pair<std::uint64_t, capture::CaptureBatch>> batches;
    capture::CaptureSetup setup;
    setup.settings = settings;
    setup.load = shared->load;
    setup.progress = shared->progress;
    setup.page_count = pages;
    // Batches are only put aside here, tagged with their page, and tessellated after the device is
    // closed.
    setup.spawn = [&](std::uint64_t page, capture::CaptureBatch batch) { batches.emplace_back(page, std::move(batch)); };
    fz_device* device = capture::create_capture_device(std::move(setup));
    // Maps (x, y) to (x, -y). The device is still aimed with the page's unflipped rectangle, while
    // the jobs below get the flipped one.
    const fz_matrix flip = fz_make_matrix(1, 0, 0, -1, 0, 0);
    std::vector<fz_rect> rects;
    for (std::size_t p = 0; p < pages; ++p) {
        auto page = mupdf::load_page(*opened, static_cast<std::int32_t>(p));
        if (!page) return nullptr;
        rects.push_back(fz_bound_page(ctx, page->get()));
        capture::aim_at_page(device, p, rects.back());
        ErrorRecord* error = nullptr;
        guarded_page_run(ctx, page->get(), device, &flip, nullptr, &error);
        capture::end_run(device);
    }
    fz_close_device(ctx, device);
    fz_drop_device(ctx, device);

    // One count per page; a page without batches keeps 0 and still gets its page_finished_job
    // call.
    std::vector<std::uint64_t> jobs(pages, 0);
    for (auto& [page, batch] : batches) {
        const fz_rect& r = rects[page];
        // Negating y swaps the two edges, so the old y1 gives the new minimum: a page of 0, 0,
        // 595, 842 becomes 0, -842, 595, 0. The page_finished_job call must use the same
        // rectangle.
        tessellation::run_tessellation_job({shared, std::move(batch), page, {r.x0, -r.y1, r.x1, -r.y0}});
        ++jobs[page];
    }
    for (std::size_t p = 0; p < pages; ++p) {
        const fz_rect& r = rects[p];
        tessellation::page_finished_job(shared, p, {r.x0, -r.y1, r.x1, -r.y0}, jobs[p]);
    }
    auto [sender, receiver] = qx::engine::make_channel<document::LoaderMessage>();
    const page_assets::PostProcessShared post = bench::post_process_shared(*shared, pages, sender);
    for (auto& output : outputs) page_assets::post_process_page(std::move(output), post);
    // Other messages are dropped until the whole text turns up. An empty channel ends the loop,
    // and the result is then null.
    while (auto message = receiver.try_recv()) {
        if (auto* whole = std::get_if<document::loader::WholeText>(&*message)) return std::move(whole->text);
    }
    return nullptr;
}

// Built on the first call and kept for the process, so both benchmarks and their repeated runs
// share one load. A null result is kept too: a failed load is not tried again.
const std::shared_ptr<const document::TextData>& whole_text() {
    static const auto text = load_whole_text();
    return text;
}

// The most frequent word of three letters or more, and the longest word that occurs once.
std::pair<std::string, std::string> frequent_and_rare(const std::string& text) {
    std::map<std::string, std::size_t> counts;
    std::istringstream in(text);
    for (std::string word; in >> word;) {
        // Only tokens made wholly of the letters a to z count. A capital, a digit, attached
        // punctuation or a byte outside ASCII excludes the whole token, so "kreis," does not add
        // to "kreis".
        if (word.size() >= 3 && std::ranges::all_of(word, [](char c) { return c >= 'a' && c <= 'z'; })) ++counts[word];
    }
    std::pair<std::string, std::string> chosen;
    std::size_t most = 0;
    for (const auto& [word, count] : counts) {
        // The map is in alphabetical order and both comparisons are strict, so the first word wins
        // a tie: with "punkt" and "winkel" at 9 each, "punkt" is chosen. Without a qualifying word
        // the string stays empty.
        if (count > most) most = count, chosen.first = word;
        if (count == 1 && word.size() > chosen.second.size()) chosen.second = word;
    }
    return chosen;
}

void search_whole_text(benchmark::State& state) {
    const auto& text = whole_text();
    if (!text) {
        state.SkipWithError("no whole-document text");
        return;
    }
    const auto [frequent, rare] = frequent_and_rare(text->search_text);
    const std::string& query = state.range(0) == 0 ? frequent : rare;
    state.SetLabel(query);
    // Made once before the loop, so that the iterations time the search and not the building of
    // its input.
    const document::DocumentText snapshot = document::WholeDocumentText{text};
    const std::atomic<bool> running{false};
    std::size_t matches = 0;
    for (auto _ : state) {
        auto result = document::search_task(query, snapshot, running);
        matches = result->matches.size();
        benchmark::DoNotOptimize(result);
    }
    state.counters["matches"] = static_cast<double>(matches);
    state.counters["text_bytes"] = static_cast<double>(text->text.size());
}
// Argument 0 searches the frequent word, 1 the rare one; the label shows the word itself.
BENCHMARK(search_whole_text)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

void glyph_under_cursor_densest_page(benchmark::State& state) {
    const auto& text = whole_text();
    if (!text || text->page_ranges.empty()) {
        state.SkipWithError("no whole-document text");
        return;
    }
    // The range's length is its glyph count: 1200 to 4700 gives 3500. The check for empty
    // page_ranges above is what makes it valid to dereference the result.
    const auto densest = std::ranges::max_element(text->page_ranges, {}, [](const document::PageTextRange& r) {
        return r.glyph_end - r.glyph_start;
    });
    document::Document doc;
    doc.highlights.text = document::WholeDocumentText{text};
    doc.current_page = densest->page;
    // Starts inside out so that the first envelope replaces every edge: min(1e30, 12) is 12 and
    // max(-1e30, 40) is 40. The distributions below need each minimum to be no greater than its
    // maximum, so the page's tree must have at least one entry.
    capture::Box box{1e30F, 1e30F, -1e30F, -1e30F};
    for (const auto& entry : text->glyph_trees[densest->page].entries()) {
        const capture::Box e = entry.envelope();
        box = {std::min(box.min_x, e.min_x), std::min(box.min_y, e.min_y), std::max(box.max_x, e.max_x),
               std::max(box.max_y, e.max_y)};
    }
    // A fixed seed gives the same points on every run of the same build, which keeps the figures
    // comparable. They are drawn beforehand so that the random numbers are not timed.
    std::mt19937 random(7);
    std::uniform_real_distribution<float> xs(box.min_x, box.max_x);
    std::uniform_real_distribution<float> ys(box.min_y, box.max_y);
    std::vector<std::array<float, 2>> points(4096);
    for (auto& p : points) p = {xs(random), ys(random)};
    std::size_t i = 0;
    for (auto _ : state) {
        // Neighbouring points form the pair, and the modulo wraps the end round: call 4095 uses
        // points 4095 and 0, after which the sequence of pairs repeats.
        document::glyph_under_cursor(doc, points[i % points.size()], points[(i + 1) % points.size()]);
        ++i;
    }
    state.counters["page"] = static_cast<double>(densest->page);
    state.counters["glyphs"] = static_cast<double>(densest->glyph_end - densest->glyph_start);
}
BENCHMARK(glyph_under_cursor_densest_page)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
