// Superscripts and subscripts in copied and searched text: a smaller glyph raised or lowered
// right after its base joins it without a space, as in the library's own text, on a page made
// here and on a real mathematics document.

#include "document/document_actions.hpp"
#include "document/text_search.hpp"
#include "mutool_text.hpp"
#include "text_capture.hpp"

#include <gtest/gtest.h>

#include <fstream>
#include <iostream>

namespace qx::core::document {
namespace {

using core::testing::have_mutool;
using core::testing::mutool_pages_text;
using core::testing::mutool_text;
using core::testing::words_of;

// Select-all copied raw on page `page`.
std::string copied_page(Document& document, std::size_t page) {
    std::string copied;
    document.current_page = page;
    run_document_commands(document, {.select_all = true, .copy_raw = true},
                          [&](const std::string& text) { copied = text; });
    return copied;
}

// The occurrences of `query` in `text`, ASCII letters compared without case, overlaps counted.
std::size_t occurrences(const std::string& text, const std::string& query) {
    const std::string haystack = page_assets::ascii_lowercase(text);
    const std::string needle = page_assets::ascii_lowercase(query);
    std::size_t count = 0;
    for (std::size_t at = haystack.find(needle); at != std::string::npos; at = haystack.find(needle, at + 1)) ++count;
    return count;
}

std::size_t search_count(const Document& document, const std::string& query) {
    const std::atomic<bool> running{false};
    const auto result = search_task(query, document.highlights.text, running);
    return result ? result->matches.size() : 0;
}

// "R" at 20 points with a 12-point "2" raised 8.5 points after it, then on the next line "R" with a
// 12-point "n" lowered 5 points, both after a small script kern. The "n" is a Type 3 glyph of a font
// whose box reaches 0.9 em below the baseline, as the symbol fonts of mathematics do.
std::string scripts_pdf() {
    const std::string content = "BT /F1 20 Tf 20 80 Td (R) Tj /F1 12 Tf 8.5 Ts [-40 (2)] TJ ET\n"
                                "BT 0 Ts /F1 20 Tf 20 40 Td (R) Tj /F2 12 Tf -5 Ts [-40 (n)] TJ ET\n";
    return capture::testing::make_pdf({
        {"<< /Type /Catalog /Pages 2 0 R >>", ""},
        {"<< /Type /Pages /Kids [3 0 R] /Count 1 >>", ""},
        {"<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 120] /Resources << /Font << /F1 4 0 R /F2 6 0 R >> >> "
         "/Contents 5 0 R >>",
         ""},
        {"<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>", ""},
        {"", content},
        {"<< /Type /Font /Subtype /Type3 /FontBBox [0 -900 600 700] /FontMatrix [0.001 0 0 0.001 0 0] "
         "/CharProcs << /n 7 0 R >> /Encoding << /Type /Encoding /Differences [110 /n] >> /FirstChar 110 "
         "/LastChar 110 /Widths [600] >>",
         ""},
        {"", "600 0 0 0 500 500 d1 50 0 450 500 re f"},
    });
}

TEST(ScriptText, RaisedAndLoweredScriptsJoinTheirBase) {
    if (!have_mutool()) GTEST_SKIP() << "mutool is not installed";
    const std::string path = ::testing::TempDir() + "script_text.pdf";
    std::ofstream(path, std::ios::binary) << scripts_pdf();
    testing::LoadedText loaded = testing::load_text(path);
    ASSERT_EQ(words_of(mutool_text(path, 1)), (std::vector<std::string>{"R2", "Rn"}));
    EXPECT_EQ(copied_page(loaded.document, 0), "R2 Rn");
    EXPECT_EQ(search_count(loaded.document, "r2"), 1U);
    EXPECT_EQ(search_count(loaded.document, "Rn"), 1U);
    EXPECT_EQ(search_count(loaded.document, "r 2"), 0U);
}

// On a lecture script full of ℝ², ℝⁿ and X/∼, search finds "R2" and "Rn" as often as the
// library's text of the same pages holds them.
TEST(ScriptText, SearchCountsEqualTheLibrarysOnAMathematicsScript) {
    if (!have_mutool()) GTEST_SKIP() << "mutool is not installed";
    const std::string path = QX_SHARED_DIR "/corpus/GeoTopo-komprimiert.pdf";
    const std::vector<std::string> library = mutool_pages_text(path);
    testing::LoadedText loaded = testing::load_text(path);
    ASSERT_EQ(library.size(), loaded.page_texts.size());
    for (const std::string query : {"R2", "Rn"}) {
        std::size_t expected = 0;
        for (const std::string& page : library) expected += occurrences(page, query);
        const std::size_t found = search_count(loaded.document, query);
        EXPECT_EQ(found, expected) << query;
        std::cout << query << ": " << found << " found, " << expected << " in the library's text\n";
    }
}

}  // namespace
}  // namespace qx::core::document
