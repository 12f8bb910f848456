// Selection and search on real pages, captured and tessellated as a load does: select-all copies
// the page text of `mutool draw -F txt` (white space collapsed) without the text of hidden layers
// and annotations, and search agrees with a naive search of the page texts.

#include "document/document_actions.hpp"
#include "document/loader_messages.hpp"
#include "document/selection.hpp"
#include "document/text_search.hpp"
#include "mutool_text.hpp"
#include "page_assets/page_text.hpp"
#include "text_capture.hpp"
#include "text_search_checks.hpp"

#include <gtest/gtest.h>

#include <fstream>

namespace qx::core::document {
namespace {

using core::testing::have_mutool;
using core::testing::mutool_text;
using core::testing::words_of;

// Select-all and the raw copy of every page.
std::vector<std::string> copied_pages(Document& document, std::size_t pages) {
    // The index in the result is the page index. The empty entry added for a page that copies
    // nothing keeps the later pages in their places.
    std::vector<std::string> copied;
    for (std::size_t p = 0; p < pages; ++p) {
        document.current_page = p;
        run_document_commands(document, {.select_all = true, .copy_raw = true},
                              [&](const std::string& text) { copied.push_back(text); });
        if (copied.size() == p) copied.emplace_back();  // a page without glyphs copies nothing
    }
    return copied;
}

// Two independent references are used: the selection is held against mutool's text, and the search
// against a plain search of the page texts that the load itself built.
TEST(CorpusText, SelectAllCopiesTheLibrarysTextAndSearchAgreesWithNaive) {
    if (!have_mutool()) GTEST_SKIP() << "mutool is not installed";
    std::size_t words = 0;
    std::size_t matches = 0;
    for (const char* name : {"pdflatex-4-pages.pdf", "002-trivial-libre-office-writer.pdf", "minimal-document.pdf"}) {
        SCOPED_TRACE(name);
        const std::string path = std::string(QX_SHARED_DIR "/corpus/") + name;
        testing::LoadedText loaded = testing::load_text(path);
        const auto copied = copied_pages(loaded.document, loaded.page_texts.size());
        for (std::size_t p = 0; p < copied.size(); ++p) {
            // mutool counts pages from 1. Comparing words instead of strings leaves differences in
            // spacing and line breaks out of the result.
            const auto expected = words_of(mutool_text(path, static_cast<int>(p) + 1));
            EXPECT_EQ(words_of(copied[p]), expected) << "page " << p + 1;
            words += expected.size();
        }
        // Frequent and rare words of the text, in other cases, and pieces across word ends.
        const auto all_words = words_of(loaded.page_texts.empty() ? "" : loaded.page_texts[0]);
        // "s t" can only match across a space, and a query without any match is as good a case as
        // the others, since the naive search gives the expected result either way.
        std::vector<std::string> queries{"the", "THE", "e", "in", "tion", "s t", "zzzq"};
        // Takes every seventh word among the first 40, at indices 0, 7, 14, 21, 28 and 35, so at
        // most six queries are added for each file.
        for (std::size_t i = 0; i < all_words.size() && i < 40; i += 7) queries.push_back(all_words[i]);
        const DocumentText per_page = loaded.document.highlights.text;
        // Takes the table out of the loaded record, which holds no whole text from here on.
        const DocumentText whole = WholeDocumentText{SharedTextData(std::move(loaded.whole))};
        const std::atomic<bool> running{false};
        for (const std::string& query : queries) {
            const auto expected = testing::naive_search(loaded.page_texts, query);
            // Both forms of the text must give the same matches, so one naive result serves as the
            // reference for the two.
            for (const DocumentText* searched : {&per_page, &whole}) {
                SCOPED_TRACE(query + (searched == &whole ? " (whole)" : " (per page)"));
                const auto result = search_task(query, *searched, running);
                ASSERT_TRUE(result.has_value());
                EXPECT_EQ(testing::checked_matches(*result), expected);
                matches += result->matches.size();
            }
        }
    }
    // Lower bounds over all files and queries, so the test cannot pass by comparing empty texts
    // with empty results. Matches are counted once for each form of the text.
    EXPECT_GT(words, 1000U);
    EXPECT_GT(matches, 500U);
}

// One page: words 0.3 and 0.1 of the font size apart, a second line, an "fi" ligature glyph, a
// word on an optional-content layer and one in a stamp's appearance.
std::string written_pdf() {
    // Numbers in a TJ array are thousandths of the font size, and negative ones widen the gap: at
    // 20 points, -300 adds 6 points and -100 adds 2. Only the wider gap becomes a space, hence
    // "Alpha" and "BetaGamma". Octal 200 is code 128, which the font's encoding maps to the fi
    // glyph, so "\200ne" reads "fine".
    const std::string content =
        "BT /F1 20 Tf 20 150 Td [(Alpha) -300 (Beta) -100 (Gamma)] TJ 0 -30 Td (Second line \\200ne) Tj ET\n"
        "/OC /L1 BDC BT /F1 20 Tf 20 60 Td (Layered) Tj ET EMC\n";
    // The references count the objects by their place in this list, from 1: the font is 4, the
    // layer 5, the content 6, the stamp 7 and its appearance 8. Inserting an object in between
    // means renumbering them. The appearance box is 140 by 30, the size of the stamp's rectangle,
    // so it is drawn unscaled.
    return capture::testing::make_pdf({
        {"<< /Type /Catalog /Pages 2 0 R /OCProperties << /OCGs [5 0 R] /D << /ON [5 0 R] >> >> >>", ""},
        {"<< /Type /Pages /Kids [3 0 R] /Count 1 >>", ""},
        {"<< /Type /Page /Parent 2 0 R /MediaBox [0 0 300 200] /Resources << /Font << /F1 4 0 R >> "
         "/Properties << /L1 5 0 R >> >> /Contents 6 0 R /Annots [7 0 R] >>",
         ""},
        {"<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding << /Type /Encoding /Differences [128 /fi] >> >>",
         ""},
        {"<< /Type /OCG /Name (Layer) >>", ""},
        {"", content},
        {"<< /Type /Annot /Subtype /Stamp /Rect [150 10 290 40] /AP << /N 8 0 R >> >>", ""},
        {"/Type /XObject /Subtype /Form /BBox [0 0 140 30] /Resources << /Font << /F1 4 0 R >> >>",
         "BT /F1 12 Tf 5 10 Td (Stamped) Tj ET"},
    });
}

// Hides the layer and the annotation one at a time and restores each before the next check, so a
// missing word can be traced to a single switch. The last check shows that nothing stays hidden.
TEST(CorpusText, SelectAllLeavesOutHiddenLayersAndAnnotations) {
    if (!have_mutool()) GTEST_SKIP() << "mutool is not installed";
    const std::string path = ::testing::TempDir() + "text_select_all.pdf";
    // The temporary stream is closed at the end of this statement, so the file is complete before
    // it is loaded.
    std::ofstream(path, std::ios::binary) << written_pdf();
    testing::LoadedText loaded = testing::load_text(path);
    Document& document = loaded.document;
    const auto all = words_of(mutool_text(path, 1));
    // Pins the reference itself: the checks below remove one word from this list, which would mean
    // nothing if that word were absent.
    ASSERT_EQ(all, (std::vector<std::string>{"Alpha", "BetaGamma", "Second", "line", "fine", "Layered", "Stamped"}));
    const auto without = [&](const std::string& word) {
        auto words = all;
        std::erase(words, word);
        return words;
    };
    // The iterator is used to switch the layer further down, so the layer list must not be resized
    // in the meantime.
    const auto layer = std::ranges::find_if(document.layers, [](const LayerEntry& e) { return e.name.text == "Layer"; });
    ASSERT_NE(layer, document.layers.end());
    ASSERT_EQ(document.annotation_visibility.size(), 1U);

    EXPECT_EQ(words_of(copied_pages(document, 1)[0]), all);
    layer->visible = false;
    EXPECT_EQ(words_of(copied_pages(document, 1)[0]), without("Layered"));
    layer->visible = true;
    // No copy is asked for, so the empty callback is not needed.
    run_document_commands(document, {.toggle_annotations = true}, {});
    EXPECT_EQ(words_of(copied_pages(document, 1)[0]), without("Stamped"));
    run_document_commands(document, {.toggle_annotations = true}, {});
    EXPECT_EQ(words_of(copied_pages(document, 1)[0]), all);
}

}  // namespace
}  // namespace qx::core::document
