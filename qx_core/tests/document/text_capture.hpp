#pragma once
// Page texts made as a load makes them: every page and annotation appearance of a document through
// the capture device, the tessellation jobs and the page text joins, into a Document's PerPage text
// with the layers and annotations the capture announced.

#include "../capture/capture_device_support.hpp"
#include "../tessellation/replay_fixture.hpp"
#include "document/document.hpp"
#include "document/loader_messages.hpp"
#include "page_assets/page_text.hpp"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace qx::core::document::testing {

// A Document holding the text of every page of `path` (PerPage, and the whole text aside), with
// the layers and annotations the capture announced.
struct LoadedText {
    Document document;
    std::vector<std::string> page_texts;
    std::unique_ptr<TextData> whole;
};

inline LoadedText load_text(const std::string& path) {
    fz_context* ctx = mupdf::thread_context();
    LoadedText loaded;
    auto opened = mupdf::open_document(path);
    EXPECT_TRUE(opened.has_value()) << path;
    if (!opened) return loaded;
    const auto pages = static_cast<std::size_t>(*mupdf::page_count(*opened));
    capture::testing::Capture capture(capture::TransparencyMode::Full, {}, pages);
    const fz_matrix flip = fz_make_matrix(1, 0, 0, -1, 0, 0);
    std::uint64_t annotations = 0;
    for (std::size_t p = 0; p < pages; ++p) {
        auto page = mupdf::load_page(*opened, static_cast<std::int32_t>(p));
        EXPECT_TRUE(page.has_value());
        const fz_rect bounds = fz_bound_page(ctx, page->get());
        capture::aim_at_page(capture.device, p, bounds);
        ErrorRecord* error = nullptr;
        guarded_page_run(ctx, page->get(), capture.device, &flip, nullptr, &error);
        EXPECT_EQ(error, nullptr);
        capture::end_run(capture.device);
        if (pdf_page* pdf = pdf_page_from_fz_page(ctx, page->get())) {
            for (pdf_annot* annot = pdf_first_annot(ctx, pdf); annot; annot = pdf_next_annot(ctx, annot)) {
                capture::aim_at_annotation(capture.device, annotation_ref(annotations++));
                guarded_annotation_run(ctx, annot, capture.device, &flip, nullptr, &error);
                EXPECT_EQ(error, nullptr);
                capture::end_run(capture.device);
            }
        }
    }
    for (auto& layer : capture.layers()) apply_loader_message(loaded.document, std::move(layer));
    loaded.document.annotation_visibility.assign(annotations, true);

    tessellation::testing::JobRun run({}, page_assets::GUARDED_GLYPH_CALLS, pages);
    std::vector<std::uint64_t> jobs(pages, 0);
    for (std::size_t b = 0; b < capture.batches.size(); ++b) {
        const std::uint64_t page = capture.pages_of_batches[b];
        run.job(page, std::move(capture.batches[b]));
        ++jobs[page];
    }
    for (std::size_t p = 0; p < pages; ++p) run.finish(p, jobs[p]);
    EXPECT_EQ(run.completed.size(), pages);

    PerPageText per_page{std::vector<SharedTextData>(pages), 0};
    std::vector<page_assets::TextSpan> records;
    loaded.page_texts.resize(pages);
    for (auto& output : run.completed) {
        page_assets::TextBuilder builder = page_assets::build_page_text(std::move(output.text));
        loaded.page_texts[output.page_index] = builder.text;
        per_page.pages[output.page_index] =
            std::make_shared<TextData>(page_assets::build_page_search_table(builder, output.page_index));
        records.push_back({output.page_index, std::move(builder)});
        ++per_page.installed;
    }
    loaded.document.highlights.text = std::move(per_page);
    loaded.whole = std::make_unique<TextData>(page_assets::build_document_search_table(std::move(records)));
    return loaded;
}

}  // namespace qx::core::document::testing
