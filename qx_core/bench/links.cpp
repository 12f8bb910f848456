// The links job on a page of 10,000 links (time per link), and outline reading of 10,000 entries.

#include "../tests/loading/written_documents.hpp"
#include "loading/links_job.hpp"
#include "loading/read_outline.hpp"
#include "qx_engine/channel.hpp"

#include <benchmark/benchmark.h>

#include <string>
#include <vector>

namespace {

using namespace qx::core;
using loading::testing::open_pdf;
using loading::testing::pages_objects;
using loading::testing::pdf_of_objects;

// Object numbers in the written files depend on these: the pages are objects 3 to 52, so the first
// object added after them is 53.
constexpr int LINKS = 10'000;
constexpr int OUTLINE_ENTRIES = 10'000;
constexpr int PAGES = 50;

// Page 0 holds LINKS links in a grid, every fifth external, the others to XYZ places on the pages.
std::string pdf_of_many_links() {
    std::string annots;
    std::vector<std::string> links;
    for (int i = 0; i < LINKS; ++i) {
        annots += std::to_string(3 + PAGES + i) + " 0 R ";
        // A grid of 100 columns and 100 rows with cells of 2 × 8. Link 257 gets the rectangle 114
        // 16 116 24 and, not being a multiple of 5, a destination at height 257 on page object 3 +
        // 7 = 10.
        const int x = (i % 100) * 2, y = (i / 100) * 8;
        const std::string action = i % 5 == 0 ? "/A<</S/URI/URI(https://example.com/" + std::to_string(i) + ")>>"
                                              : "/Dest[" + std::to_string(3 + i % PAGES) + " 0 R/XYZ 10 " +
                                                    std::to_string(i % 800) + " 0]";
        links.push_back("<</Type/Annot/Subtype/Link/Rect[" + std::to_string(x) + " " + std::to_string(y) + " " +
                        std::to_string(x + 2) + " " + std::to_string(y + 8) + "]" + action + ">>");
    }
    // The annotation references were numbered by position, so `links` must be passed in the order
    // it was filled and directly after the pages.
    return pdf_of_objects(pages_objects(PAGES, "", {"/Annots[" + annots + "]"}, links));
}

// 100 top-level items of 99 children each, every item with an XYZ destination.
std::string pdf_of_large_outline() {
    const int first = 3 + PAGES + 1;  // after the outline root
    // A chapter and its 99 sections fill 100 consecutive numbers; `OUTLINE_ENTRIES` has to be a
    // multiple of `tops` for the total to come out.
    const int tops = 100, children = OUTLINE_ENTRIES / tops - 1;
    // The root is object 53, its first chapter 54 and its last 54 + 99 × 100 = 9954.
    std::vector<std::string> objects{"<</Type/Outlines/First " + std::to_string(first) + " 0 R/Last " +
                                     std::to_string(first + (tops - 1) * (children + 1)) + " 0 R>>"};
    const auto ref = [](int number) { return std::to_string(number) + " 0 R"; };
    const auto dest = [](int i) {
        return "/Dest[" + std::to_string(3 + i % PAGES) + " 0 R/XYZ 20 " + std::to_string(i % 800) + " 0]";
    };
    for (int t = 0; t < tops; ++t) {
        // Chapter 1 is object 154 and its sections are 155 to 253. Objects are pushed in just this
        // order, each chapter before its sections; any other order would make the references point
        // at the wrong items.
        const int top = first + t * (children + 1);
        std::string item = "<</Title(Chapter " + std::to_string(t) + ")/Parent " + ref(first - 1) + dest(top) +
                           "/First " + ref(top + 1) + "/Last " + ref(top + children);
        // Siblings form a doubly linked chain whose ends leave out the missing neighbour. Chapters
        // are 100 numbers apart, sections 1.
        if (t > 0) item += "/Prev " + ref(top - children - 1);
        if (t + 1 < tops) item += "/Next " + ref(top + children + 1);
        objects.push_back(item + ">>");
        for (int c = 1; c <= children; ++c) {
            std::string child = "<</Title(Section " + std::to_string(c) + ")/Parent " + ref(top) + dest(top + c);
            if (c > 1) child += "/Prev " + ref(top + c - 1);
            if (c < children) child += "/Next " + ref(top + c + 1);
            objects.push_back(child + ">>");
        }
    }
    return pdf_of_objects(pages_objects(PAGES, "/Outlines " + ref(first - 1), {}, objects));
}

void links_job_of_10000_links(benchmark::State& state) {
    const auto document = open_pdf(pdf_of_many_links());
    auto page = qx::mupdf::load_page(document, 0).value();
    const auto offsets = utils::SharedArray<std::uint64_t>::copy_of(std::vector<std::uint64_t>{0});
    auto [sender, receiver] = qx::engine::make_channel<document::LoaderMessage>();
    std::uint64_t sent = 0;
    const auto document_calls = std::make_shared<qx::core::capture::DocumentCallsLock>();
    for (auto _ : state) {
        state.PauseTiming();
        // The job takes the links by move, so they are loaded anew for each iteration, outside the
        // timed part.
        auto links = qx::mupdf::load_links(page).value();
        state.ResumeTiming();
        loading::links_job({std::move(links), document, offsets, 1, 0, sender, nullptr, document_calls});
        state.PauseTiming();
        // The job runs on this thread and its message is expected to be in the channel once it
        // returns; the result is used without a check. Taking it out also keeps messages from
        // piling up.
        auto message = receiver.try_recv();
        sent = std::get<document::loader::PageLinks>(*message).links.count;
        state.ResumeTiming();
    }
    if (sent != LINKS) state.SkipWithError("not every link became a record");
    // Inverting the rate gives the time per link: 20 ms for an iteration is shown as 2 µs.
    state.counters["per_link"] =
        benchmark::Counter(LINKS, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
BENCHMARK(links_job_of_10000_links)->Unit(benchmark::kMillisecond);

void read_outline_of_10000_entries(benchmark::State& state) {
    const auto document = open_pdf(pdf_of_large_outline());
    const std::vector<std::uint64_t> offsets{0};
    std::size_t entries = 0;
    for (auto _ : state) {
        // The outline comes back as one flat list, so its size counts chapters and sections alike:
        // 100 + 9,900.
        const auto outline = loading::read_outline(document, offsets, 1);
        entries = outline.size();
        benchmark::DoNotOptimize(outline.data());
    }
    if (entries != OUTLINE_ENTRIES) state.SkipWithError("the outline lost entries");
    state.counters["per_entry"] = benchmark::Counter(OUTLINE_ENTRIES, benchmark::Counter::kIsIterationInvariantRate |
                                                                          benchmark::Counter::kInvert);
}
BENCHMARK(read_outline_of_10000_entries)->Unit(benchmark::kMillisecond);

}  // namespace
BENCHMARK_MAIN();
