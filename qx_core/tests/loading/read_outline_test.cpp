// Outline reading: the library's outline tree flattened depth first with depths, subtree ends,
// titles in display order and resolved targets; on PDFs the tests write and against the library's
// own tool.
#include "loading/read_outline.hpp"

#include "../support/test_support.hpp"
#include "tool_outline.hpp"
#include "written_documents.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

namespace qx::core::loading {
namespace {

using document::DestinationFit;
using document::LinkTarget;
using document::OUTLINE_TO_END;
using document::PageDestination;
using testing::open_pdf;
using testing::pages_objects;
using testing::pdf_of_objects;

// Three pages (objects 3 to 5) and the outline objects from 6 on.
std::string pdf_with_outline(const std::vector<std::string>& outline) {
    // The strings become objects in order, so the first is object 6, the catalog's outline root,
    // and string i is object 6 + i. With an empty vector the catalog gets no /Outlines entry at
    // all.
    return pdf_of_objects(pages_objects(3, outline.empty() ? "" : "/Outlines 6 0 R", {}, outline));
}

// A failed ASSERT here leaves only this helper, and the calling test goes on. Only the leading
// `values` given are compared, so `{}` checks page and fit alone; the list must not be longer than
// the destination's own values.
void expect_page_target(const std::optional<LinkTarget>& target, std::uint64_t page, DestinationFit fit,
                        std::vector<float> values) {
    ASSERT_TRUE(target.has_value());
    const auto* destination = std::get_if<PageDestination>(&*target);
    ASSERT_NE(destination, nullptr);
    EXPECT_EQ(destination->page, page);
    EXPECT_EQ(destination->fit, fit);
    for (std::size_t i = 0; i < values.size(); ++i) {
        // NaN compares unequal to everything, itself included, so EXPECT_NEAR could never accept
        // an expected NaN.
        if (std::isnan(values[i])) {
            EXPECT_TRUE(std::isnan(destination->values[i])) << "value " << i;
        } else {
            EXPECT_NEAR(destination->values[i], values[i], 1e-3) << "value " << i;
        }
    }
}

TEST(ReadOutline, ThreeTopLevelItemsWithTwoChildrenOfTheSecond) {
    // Objects 7, 8 and 11 are the top-level items, 9 and 10 the children of 8. Inserting a string
    // renumbers the later ones and breaks the references written in the text.
    const auto document = open_pdf(pdf_with_outline({
        "<</Type/Outlines/First 7 0 R/Last 11 0 R/Count 5>>",
        "<</Title(First)/Parent 6 0 R/Next 8 0 R/Dest[3 0 R/XYZ 10 700 2]>>",
        // A right-to-left title (UTF-16BE) and an external address.
        "<</Title<FEFF05E905DC05D505DD>/Parent 6 0 R/Prev 7 0 R/Next 11 0 R/First 9 0 R/Last 10 0 R/Count 2"
        "/A<</S/URI/URI(https://example.com/b)>>>>",
        "<</Title(Child one)/Parent 8 0 R/Next 10 0 R>>",
        "<</Title(Child two)/Parent 8 0 R/Prev 9 0 R/Dest[5 0 R/Fit]>>",
        "<</Title(Last)/Parent 6 0 R/Prev 8 0 R/Dest[4 0 R/FitH 500]>>",
    }));
    const auto entries = read_outline(document, std::vector<std::uint64_t>{0}, 1);
    ASSERT_EQ(entries.size(), 5U);
    // `end` is the index of the first entry after the subtree: the second item sits at 1 with
    // children at 2 and 3, so it ends at 4. The last item has nothing after it and gets
    // OUTLINE_TO_END, not 5. The Hebrew title is stored in reading order, 05E9 first, and expected
    // reversed, 05E9 last.
    const struct {
        document::DisplayText title;
        std::uint32_t depth, end;
    } expected[] = {
        {{0, "First"}, 0, 1},
        {{1, "\u05DD\u05D5\u05DC\u05E9"}, 0, 4},
        {{0, "Child one"}, 1, 3},
        {{0, "Child two"}, 1, 4},
        {{0, "Last"}, 0, OUTLINE_TO_END},
    };
    for (std::size_t i = 0; i < entries.size(); ++i) {
        SCOPED_TRACE("entry " + std::to_string(i));
        EXPECT_EQ(entries[i].title, expected[i].title);
        EXPECT_EQ(entries[i].depth, expected[i].depth);
        EXPECT_EQ(entries[i].end, expected[i].end);
        EXPECT_EQ(entries[i].flags, 0);
    }
    // Page object n is page n - 3, so object 3 is page 0. Heights come out as the PDF's y less
    // 800: 700 gives -100 here, and 500 gives -300 for the last entry.
    expect_page_target(entries[0].target, 0, DestinationFit::XYZ, {10, -100, 2});
    ASSERT_TRUE(entries[1].target.has_value());
    EXPECT_EQ(std::get<std::string>(*entries[1].target), "https://example.com/b");
    EXPECT_FALSE(entries[2].target.has_value()) << "no URI, no target";
    expect_page_target(entries[3].target, 2, DestinationFit::Fit, {});
    expect_page_target(entries[4].target, 1, DestinationFit::FitH, {-300});
}

TEST(ReadOutline, MissingOrFailingOutlineIsEmpty) {
    // In the cycle case object 7 names itself as its next sibling. In the far page case the item
    // disappears altogether, whereas `outline_entries`, handed "#page=9" directly, keeps the item
    // and leaves only its target empty.
    const struct {
        const char* name;
        std::vector<std::string> outline;
    } cases[] = {
        {"no outline", {}},
        {"no items", {"<</Type/Outlines/Count 0>>"}},
        {"a cycle the library refuses",
         {"<</Type/Outlines/First 7 0 R/Last 7 0 R>>", "<</Title(Loop)/Parent 6 0 R/Next 7 0 R>>"}},
        {"an item naming a page past the end", {"<</Type/Outlines/First 7 0 R/Last 7 0 R>>",
                                                "<</Title(Far)/Parent 6 0 R/Dest[9/Fit]>>"}},
    };
    for (const auto& c : cases) {
        EXPECT_TRUE(read_outline(open_pdf(pdf_with_outline(c.outline)), std::vector<std::uint64_t>{0}, 1).empty())
            << c.name;
    }
}

TEST(OutlineEntries, UnresolvableTargetsAreNoneAndDeepSubtreesEndWhereTheyClose) {
    // The items are passed in by hand, so the document needs no outline; it only supplies the
    // three pages that targets resolve against.
    const auto document = open_pdf(pdf_with_outline({}));
    std::vector<mupdf::OutlineItem> items{
        {"a", "#page=0", 0},  // the library's chapter -1
        {"b", "#page=9", 1},  // resolution raises
        {"c", "#page=2", 2},
        {"d", std::nullopt, 3},
        {"e", "https://example.com/e", 1},
        {"f", std::nullopt, 0},
    };
    const auto entries = outline_entries(document, std::vector<std::uint64_t>{0}, 1, std::move(items));
    ASSERT_EQ(entries.size(), 6U);
    // The depths are 0, 1, 2, 3, 1, 0. Entry 4 at depth 1 closes d, c and b together, so all three
    // end at 4; entry 5 at depth 0 closes e and a at 5.
    const std::uint32_t ends[] = {5, 4, 4, 4, 5, OUTLINE_TO_END};
    for (std::size_t i = 0; i < entries.size(); ++i) {
        EXPECT_EQ(entries[i].end, ends[i]) << "entry " << i;
    }
    EXPECT_FALSE(entries[0].target.has_value());
    EXPECT_FALSE(entries[1].target.has_value());
    // "#page=2" counts from one, hence page 1. It carries no position or zoom, so all three values
    // are NaN.
    expect_page_target(entries[2].target, 1, DestinationFit::XYZ, {NAN, NAN, NAN});
    EXPECT_FALSE(entries[3].target.has_value());
    EXPECT_EQ(std::get<std::string>(entries[4].target.value()), "https://example.com/e");
}

TEST(ReadOutline, CorpusOutlineAgreesWithTheLibrarysTool) {
    const std::string path = QX_SHARED_DIR "/corpus/pdflatex-outline.pdf";
    ASSERT_TRUE(std::filesystem::is_regular_file(path)) << "corpus file " << path << " is missing";
    const auto tool = testing::tool_outline(path);
    auto document = mupdf::open_document(path);
    ASSERT_TRUE(document.has_value());
    const auto entries = read_outline(*document, testing::chapter_offsets(*document), 1);
    ASSERT_EQ(entries.size(), tool.size());
    // Two empty lists would agree in size and skip the loop, passing without a single comparison.
    ASSERT_FALSE(entries.empty());
    for (std::size_t i = 0; i < entries.size(); ++i) {
        SCOPED_TRACE(tool[i].title + " " + tool[i].uri);
        EXPECT_EQ(entries[i].title.text, tool[i].title);
        EXPECT_EQ(entries[i].depth, tool[i].depth);
        // Every item of this file is "#page=N&zoom=nan,X,Y".
        int page = 0;
        float x = 0, y = 0;
        // The literal "nan" must match too: a URI with a numeric zoom stops after the page number
        // and returns 1.
        ASSERT_EQ(std::sscanf(tool[i].uri.c_str(), "#page=%d&zoom=nan,%f,%f", &page, &x, &y), 3);
        // The tool's y has the opposite sign and its page counts from one:
        // "#page=3&zoom=nan,72,100" must give page 2 with 72, -100 and a NaN zoom, which comes
        // last here but first in the URI.
        expect_page_target(entries[i].target, static_cast<std::uint64_t>(page - 1), DestinationFit::XYZ,
                           {x, -y, NAN});
    }
}

}  // namespace
}  // namespace qx::core::loading
