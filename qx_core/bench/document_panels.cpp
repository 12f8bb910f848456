// Headless frames of the main window with one document panel open over a large document: the
// find panel with 100,000 matches, the outline and layers trees with 10,000 open entries, and an
// annotation list of 10,000 rows (the test harness's App, the embedded font set).
#include "../tests/ui/ui_harness.hpp"
#include "ui/gui_config.hpp"

#include <benchmark/benchmark.h>

#include <memory>
#include <string>

namespace {

using qx::core::document::Document;
namespace doc_ns = qx::core::document;
namespace ui_ns = qx::core::ui;

constexpr std::uint64_t ENTRIES = 10'000;
constexpr std::uint64_t MATCHES = 100'000;
constexpr std::uint64_t PAGES = 1'000;

struct Harness {
    // Declared before doc, since members are initialised in declaration order and doc refers to a
    // document opened through ui.
    qx::core::testing::UiHarness ui{1, ui_ns::font_definitions(), ui_ns::PROPORTIONAL_FAMILY};
    Document& doc;
    Harness() : doc(ui.open_document(PAGES)) {
        doc.page_progress = qx::core::capture::make_page_progress(PAGES);
        doc.page_count_value = PAGES;
        doc.load_status = doc_ns::LoadStatus::Loaded;
        ui.frame();
    }
    // Frames until the atlas holds every glyph drawn; false when the panel is not drawn.
    bool warm(const char* panel) {
        for (int i = 0; i < 4; ++i) ui.frame();
        return ui.panel_width(panel) > 0.0F;
    }
};

void BM_FindPanel100kMatches(benchmark::State& state) {
    Harness h;
    auto data = std::make_shared<doc_ns::TextData>();
    for (std::uint64_t p = 0; p < PAGES; ++p) {
        const auto start = static_cast<std::uint32_t>(data->text.size());
        // The phrase has 26 characters, so each page holds 2,600 and page p starts at 2,600 * p.
        // The whole text is 2,600,000 characters, well within the 32-bit offsets.
        for (int k = 0; k < 100; ++k) data->text += "the quick brown fox jumps ";
        data->page_ranges.push_back({.page = p, .text_start = start, .text_end = static_cast<std::uint32_t>(data->text.size())});
    }
    doc_ns::SearchResult& result = h.doc.highlights.search;
    result.text = doc_ns::WholeDocumentText{data};
    for (std::uint64_t k = 0; k < MATCHES; ++k) {
        doc_ns::SearchMatch& m = result.matches.emplace_back();
        // There is one text range per page, in page order, so the range index and the page number
        // are the same value, with 100 matches on each.
        m.range = m.page = k / 100;
        // "brown" begins 10 characters into the phrase and is 5 long. Match 250 is on page 2,
        // which starts at 5,200, in phrase 50: 5,200 + 1,300 + 10 = 6,510, ending at 6,515.
        m.start = data->page_ranges[m.range].text_start + static_cast<std::uint32_t>((k % 100) * 26 + 10);
        m.end = m.start + 5;
        m.bounds = {0, 0, 10, 10};
    }
    // The matches are filled in by hand, so the document's query and the panel's are set to the
    // same text and the search is marked as not dirty.
    h.doc.search_query = h.ui.state().find_query = "brown";
    h.doc.search_dirty = false;
    h.doc.current_match = MATCHES / 2;
    h.ui.state().find_open = true;
    // An error set before the loop makes it run no iterations, so frames without the panel are
    // never reported as a result. The other benchmarks here rely on the same check.
    if (!h.warm("##find_panel")) state.SkipWithError("the find panel is not drawn");
    for (auto _ : state) h.ui.frame();
}
BENCHMARK(BM_FindPanel100kMatches)->Unit(benchmark::kMicrosecond);

void BM_OutlineTree10kOpenEntries(benchmark::State& state) {
    Harness h;
    auto& entries = h.doc.outline.emplace();
    for (std::uint64_t i = 0; i < ENTRIES; ++i) {  // groups of ten: a parent and nine children, all open
        doc_ns::OutlineEntry& e = entries.emplace_back();
        e.title.text = "Section " + std::to_string(i);
        e.depth = i % 10 == 0 ? 0 : 1;
        // One past the last entry of the subtree: parent 20 ends at 30, while its child 23, which
        // has no children, ends at 24.
        e.end = static_cast<std::uint32_t>(i % 10 == 0 ? i + 10 : i + 1);
        e.flags = 1;
    }
    h.ui.state().outline.open = true;
    if (!h.warm("##outline_panel")) state.SkipWithError("the outline panel is not drawn");
    for (auto _ : state) h.ui.frame();
}
BENCHMARK(BM_OutlineTree10kOpenEntries)->Unit(benchmark::kMicrosecond);

void BM_LayersTree10kOpenEntries(benchmark::State& state) {
    Harness h;
    // i serves as both the layer's number and its index in the vector, so the document must start
    // with exactly one entry, the root at index 0. Layer 11 hangs under the root, and layers 12 to
    // 20 each under the one before.
    for (std::uint64_t i = 1; i <= ENTRIES; ++i) {  // chains of ten, each layer under the previous
        doc_ns::LayerEntry entry;
        entry.name.text = "Layer " + std::to_string(i);
        entry.parent = i % 10 == 1 ? 0 : i - 1;
        // Read before last_child is overwritten below, which links siblings backwards: layer 11
        // gets 1 here, and the root's last child then becomes 11.
        entry.previous_sibling = h.doc.layers[entry.parent].last_child;
        entry.expanded = true;
        h.doc.layers[entry.parent].last_child = i;
        h.doc.layers.push_back(std::move(entry));
    }
    h.ui.state().layers.open = true;
    if (!h.warm("##layers_panel")) state.SkipWithError("the layers panel is not drawn");
    for (auto _ : state) h.ui.frame();
}
BENCHMARK(BM_LayersTree10kOpenEntries)->Unit(benchmark::kMicrosecond);

void BM_AnnotationList10kRows(benchmark::State& state) {
    Harness h;
    Document& doc = h.doc;
    doc.page_annotations.clear();
    // Clearing first leaves every page's slot empty, whatever the harness put there, before each
    // is filled below.
    doc.page_annotations.resize(PAGES);
    // Runs on across pages, 10 to a page, so ids are unique and match the order of the visibility
    // flags: page 3 holds slots 30 to 39.
    std::uint64_t slot = 0;
    for (std::uint64_t p = 0; p < PAGES; ++p) {
        auto& page = doc.page_annotations[p].emplace();
        for (std::uint64_t i = 0; i < ENTRIES / PAGES; ++i, ++slot) {
            auto& record = page.records.emplace_back();
            record.id = doc_ns::annotation_ref(slot);
            record.has_bounds = 1;
            record.rect = {0, 0, 10, 10};
            record.author.text = "Reviewer";
            record.contents.text = "A remark on the paragraph";
            doc.annotation_visibility.push_back(true);
        }
        doc.annotation_counts.set(p, ENTRIES / PAGES);
        // Each page counts one row more than its annotations, 11 for 10. Both counts must be kept
        // in step with the records, as they are set by hand here.
        doc.annotation_row_counts.set(p, ENTRIES / PAGES + 1);
    }
    doc.annotated_pages = PAGES;
    h.ui.state().annotations_open = true;
    if (!h.warm("##annotations_panel")) state.SkipWithError("the annotations panel is not drawn");
    for (auto _ : state) h.ui.frame();
}
BENCHMARK(BM_AnnotationList10kRows)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
