// The page text of one-column corpus pages, from the library's text through the tessellation jobs
// and the span joins, against the word sequence of `mutool draw -F txt`.

#include "../tessellation/replay_fixture.hpp"
#include "page_assets/page_text.hpp"
#include "mutool_text.hpp"
#include "qx_mupdf/document.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace qx::core::page_assets {
namespace {

using tessellation::testing::BatchBuilder;
using tessellation::testing::JobRun;
using core::testing::mutool_text;
using core::testing::words_of;

// Collects a page's text commands into batches of 16, as the capture device cuts them.
struct TextCollector {
    // Must stay the first member: the library allocates and hands back an fz_device pointer, which
    // is cast to TextCollector and back. No constructor runs on that memory, so the other members
    // have to be plain pointers.
    fz_device base;
    std::vector<capture::CaptureBatch>* batches;
    BatchBuilder* current;
    // The text object of the previous call, or null before the first; add_text compares against it
    // to tell whether a new object has begun.
    const fz_text* last;
};

void add_text(fz_device* device, const fz_text* text, fz_matrix m) {
    auto& collector = *reinterpret_cast<TextCollector*>(device);
    collector.current->fill_text(const_cast<fz_text*>(text), text != collector.last, {m.a, m.b, m.c, m.d, m.e, m.f});
    collector.last = text;
    // A full batch is handed over at once and a fresh builder takes its place, so 40 commands give
    // batches of 16, 16 and 8.
    if (collector.current->batch.commands.size() == 16) {
        collector.batches->push_back(collector.current->take());
        *collector.current = BatchBuilder();
    }
}

TEST(PageTextOracleTest, OneColumnPagesGiveTheLibrarysWordSequence) {
    if (!core::testing::have_mutool()) GTEST_SKIP() << "mutool is not installed";
    fz_context* ctx = mupdf::thread_context();
    std::size_t compared = 0;
    for (const char* name : {"pdflatex-4-pages.pdf", "002-trivial-libre-office-writer.pdf", "minimal-document.pdf"}) {
        const std::string path = std::string(QX_SHARED_DIR "/corpus/") + name;
        auto document = mupdf::open_document(path);
        ASSERT_TRUE(document) << path;
        const auto pages = mupdf::page_count(*document);
        ASSERT_TRUE(pages);
        for (std::int32_t number = 0; number < *pages; ++number) {
            SCOPED_TRACE(std::string(name) + " page " + std::to_string(number + 1));
            auto page = mupdf::load_page(*document, number);
            ASSERT_TRUE(page);
            std::vector<capture::CaptureBatch> batches;
            BatchBuilder current;
            auto* collector = reinterpret_cast<TextCollector*>(fz_new_device_of_size(ctx, sizeof(TextCollector)));
            // The three pointers have to be set before fz_run_page, which calls back into
            // add_text.
            collector->batches = &batches;
            collector->current = &current;
            collector->last = nullptr;
            // The lambda captures nothing, so it converts to the C function pointer the device
            // needs. Fill text is the one callback set here.
            collector->base.fill_text = [](fz_context*, fz_device* d, const fz_text* t, fz_matrix m, fz_colorspace*,
                                           const float*, float, fz_color_params) { add_text(d, t, m); };
            fz_run_page(ctx, page->get(), &collector->base, fz_identity, nullptr);
            fz_close_device(ctx, &collector->base);
            fz_drop_device(ctx, &collector->base);
            // Hands over the last, partly filled batch. A page without text leaves `batches`
            // empty, and the loop below then runs no job.
            if (!current.batch.commands.empty()) batches.push_back(current.take());

            const fz_rect bounds = fz_bound_page(ctx, page->get());
            JobRun run;
            const std::uint64_t jobs = batches.size();
            for (std::uint64_t b = 0; b < jobs; ++b) {
                // The index records the batch's place on the page.
                batches[b].batch_index = b;
                tessellation::run_tessellation_job(
                    {run.shared, std::move(batches[b]), 0, {bounds.x0, bounds.y0, bounds.x1, bounds.y1}});
            }
            // Receives the number of batches, after which exactly one completed page is expected,
            // even when that number is 0.
            tessellation::page_finished_job(run.shared, 0, {bounds.x0, bounds.y0, bounds.x1, bounds.y1}, jobs);
            ASSERT_EQ(run.completed.size(), 1U);
            const TextBuilder text = build_page_text(std::move(run.completed[0].text));
            const auto words = words_of(text.text);
            // The loop counts pages from 0 and mutool from 1. Comparing words instead of the raw
            // strings leaves out differences in white space.
            EXPECT_EQ(words, words_of(mutool_text(path, number + 1)));
            compared += words.size();
        }
    }
    // Two empty word lists would compare equal on every page, so the total proves that text really
    // was extracted.
    EXPECT_GT(compared, 1000U) << "words compared";
}

}  // namespace
}  // namespace qx::core::page_assets
