// Page and document text: joins between spans, the search tables, and suffix positions against a
// brute-force sort.

#include "page_assets/page_text.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <numeric>
#include <random>

namespace qx::core::page_assets {
namespace {

// The gaps in the cases below are measured against this size: a first span "ab" ends at 2 · 5 =
// 10, so a second one at x = 15 leaves a gap of 5, half the size.
constexpr float SIZE = 10.0f;
constexpr float ADVANCE = 5.0f;

// A span of one segment and one glyph per byte (ASCII), glyph i at (x + i·ADVANCE, y).
TextSpan span_of(std::uint64_t key, std::string_view text, float x, float y, std::uint64_t layer = 0) {
    TextSpan span{key, {}};
    TextBuilder& b = span.builder;
    b.reference_size = SIZE;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const auto n = static_cast<std::uint32_t>(i);
        b.text.push_back(text[i]);
        b.byte_segments.push_back(n);
        // The last value, joins_previous, is 0 for each glyph; the values the tests see after a
        // join were set by build_page_text.
        b.glyphs.push_back({{x + static_cast<float>(i) * ADVANCE, y}, {ADVANCE, 0.0f}, {0.0f, SIZE}, n, 0});
        // Byte i, glyph i and segment i go together, so a wrong shift of any of the three indices
        // during a join shows up in the checks.
        b.segments.push_back({n, n + 1, n, n + 1, layer});
    }
    return span;
}

TEST(PageTextTest, SpansJoinWithASpaceABreakOrNothingByTheirGlyphs) {
    struct Case {
        const char* name;
        std::string first;
        float x, y;  // where the second span starts; the first ends at (first length · ADVANCE, 0)
        std::string text;
        // Counts the separator's glyph as well: a space adds a character and a glyph (2 + 1 + 2 =
        // 5), a line break adds the character alone (4).
        std::size_t glyphs;
        std::uint8_t joins;  // the second span's first glyph
    };
    const std::vector<Case> cases = {
        {"gap of half the size", "ab", 15, 0, "ab cd", 5, 1},
        {"already ends with a space", "ab ", 20, 0, "ab cd", 5, 1},
        {"gap of a tenth", "ab", 11, 0, "abcd", 4, 1},
        {"overlap", "ab", 6, 0, "abcd", 4, 0},
        {"new line", "ab", 0, 12, "ab cd", 4, 0},
        {"far along the line", "ab", 20.5f, 0, "ab cd", 4, 0},
        {"slightly off the baseline", "ab", 15, 0.5f, "ab cd", 5, 0},
    };
    for (const Case& c : cases) {
        std::vector<TextSpan> spans;
        spans.push_back(span_of(9, "cd", c.x, c.y, 4));  // later key first: spans join in key order
        spans.push_back(span_of(2, c.first, 0, 0, 3));
        const TextBuilder page = build_page_text(std::move(spans));
        EXPECT_EQ(page.text, c.text) << c.name;
        ASSERT_EQ(page.glyphs.size(), c.glyphs) << c.name;
        // "cd" is the end of the page, so the second glyph from the back is 'c' whether or not a
        // separator glyph stands before it: index 3 of 5 or index 2 of 4.
        EXPECT_EQ(page.glyphs[c.glyphs - 2].joins_previous, c.joins) << c.name;
        EXPECT_EQ(page.byte_segments.size(), page.text.size());
        EXPECT_EQ(page.segments.back().text_end, page.text.size());
        for (std::size_t g = 0; g < page.glyphs.size(); ++g) {
            // The second span counted its segments from 0, so its glyphs must be renumbered on
            // joining, or they would name segments of the first span.
            const TextSegment& owner = page.segments[page.glyphs[g].segment];
            EXPECT_TRUE(owner.glyph_start <= g && g < owner.glyph_end) << c.name;
        }
    }
}

TEST(PageTextTest, ASpaceSeparatorFillsTheGapOnThePreviousBaseline) {
    std::vector<TextSpan> spans;
    spans.push_back(span_of(1, "ab", 0, 0, 3));
    spans.push_back(span_of(2, "cd", 15, 0, 4));
    const TextBuilder page = build_page_text(std::move(spans));
    ASSERT_EQ(page.glyphs.size(), 5U);
    const TextGlyph& space = page.glyphs[2];
    // The first span ends at x = 10 and the second starts at x = 15, so the space begins at 10 and
    // is 5 wide, with the height of a normal glyph.
    EXPECT_EQ(space.origin, (std::array<float, 2>{10, 0}));
    EXPECT_EQ(space.u_axis, (std::array<float, 2>{5, 0}));
    EXPECT_EQ(space.v_axis, (std::array<float, 2>{0, SIZE}));
    EXPECT_EQ(space.joins_previous, 1);
    // Segments 0 and 1 are "a" and "b", so the separator is segment 2.
    EXPECT_EQ(page.segments[2].layer, 4U) << "the separator takes the second span's layer";
    EXPECT_EQ(page.glyphs[0].joins_previous, 0) << "the page's first glyph starts it";
}

TEST(PageTextTest, ThePageTableLowersAsciiOnlyAndAnEmptyPageStillHasOneRange) {
    TextSpan span = span_of(0, "AbC", 0, 0);
    // The two bytes of this character test that the table works on bytes, and the missing glyph
    // makes text and glyph counts differ.
    span.builder.text += "\xC3\x84";  // Ä, a segment without glyphs
    // Inserts the value 3 twice: both new bytes belong to the segment added on the next line,
    // which follows the segments 0, 1 and 2 of "AbC".
    span.builder.byte_segments.insert(span.builder.byte_segments.end(), 2, 3);
    span.builder.segments.push_back({3, 5, 3, 3, 0});
    std::vector<TextSpan> spans;
    spans.push_back(std::move(span));
    const TextBuilder page = build_page_text(std::move(spans));
    const document::TextData table = build_page_search_table(page, 7);
    EXPECT_EQ(table.text, "AbC\xC3\x84");
    // Lowering leaves the length unchanged, so a position found in search_text is also valid in
    // text.
    EXPECT_EQ(table.search_text, "abc\xC3\x84");
    // One entry for each byte, not for each character: 3 + 2 = 5.
    EXPECT_EQ(table.suffix_array.size(), 5U);
    ASSERT_EQ(table.page_ranges.size(), 1U);
    EXPECT_EQ(table.page_ranges[0].page, 7U);
    EXPECT_EQ(table.page_ranges[0].text_end, 5U);
    EXPECT_EQ(table.page_ranges[0].glyph_end, 3U);
    ASSERT_EQ(table.glyph_trees.size(), 1U);
    EXPECT_EQ(table.glyph_trees[0].size(), 3U);

    // A page without text still gets its range and a tree without entries, so both lists keep one
    // element for the page.
    const document::TextData empty = build_page_search_table(build_page_text({}), 2);
    EXPECT_TRUE(empty.text.empty() && empty.search_text.empty() && empty.suffix_array.empty());
    EXPECT_TRUE(empty.glyphs.empty() && empty.segments.empty() && empty.byte_segments.empty());
    ASSERT_EQ(empty.page_ranges.size(), 1U);
    EXPECT_EQ(empty.page_ranges[0].page, 2U);
    EXPECT_EQ(empty.page_ranges[0].text_end, 0U);
    ASSERT_EQ(empty.glyph_trees.size(), 1U);
    EXPECT_EQ(empty.glyph_trees[0].size(), 0U);
}

TEST(PageTextTest, TheDocumentTableJoinsPagesInPageOrderWithNothingBetween) {
    std::vector<TextSpan> records;
    // Here the key of a TextSpan is the page number. Page 1 is given first, so the order of the
    // result must come from the keys.
    records.push_back({1, build_page_text([] {
                           std::vector<TextSpan> s;
                           s.push_back(span_of(0, "cd", 0, 0));
                           return s;
                       }())});
    records.push_back({0, build_page_text([] {
                           std::vector<TextSpan> s;
                           s.push_back(span_of(0, "ab", 0, 0));
                           return s;
                       }())});
    const document::TextData table = build_document_search_table(std::move(records));
    EXPECT_EQ(table.text, "abcd");
    ASSERT_EQ(table.page_ranges.size(), 2U);
    EXPECT_EQ(table.page_ranges[0].page, 0U);
    EXPECT_EQ(table.page_ranges[0].text_start, 0U);
    EXPECT_EQ(table.page_ranges[0].text_end, 2U);
    EXPECT_EQ(table.page_ranges[1].page, 1U);
    EXPECT_EQ(table.page_ranges[1].text_start, 2U);
    EXPECT_EQ(table.page_ranges[1].text_end, 4U);
    // Page 0 holds glyphs 0 and 1, so the ranges of page 1 start at 2 in glyphs as they do in
    // text.
    EXPECT_EQ(table.page_ranges[1].glyph_start, 2U);
    EXPECT_EQ(table.page_ranges[1].glyph_end, 4U);
    ASSERT_EQ(table.glyph_trees.size(), 2U);
    std::vector<std::uint32_t> second;
    for (const auto& entry : table.glyph_trees[1].entries()) second.push_back(entry.glyph);
    // Sorted first because the order of entries inside a tree is not part of what is tested.
    std::sort(second.begin(), second.end());
    EXPECT_EQ(second, (std::vector<std::uint32_t>{2, 3})) << "tree entries index the document's glyphs";
    // Segment 3 is the "d", which starts at byte 1 of its own page and at 2 + 1 = 3 in the
    // document.
    EXPECT_EQ(table.segments[3].text_start, 3U);
    EXPECT_EQ(table.glyphs[3].segment, 3U);
    EXPECT_EQ(table.suffix_array, (std::vector<std::uint32_t>{0, 1, 2, 3}));
}

TEST(PageTextTest, SuffixPositionsMatchABruteForceSortThroughBothInterfaces) {
    // The fixed seed gives the same texts on every run, so a failure can be repeated.
    std::mt19937 random(22);
    // Two letters give many long repeats. The third alphabet has bytes above 0x7F, which must sort
    // as unsigned values, after 'Z' and 'a'.
    const std::string alphabets[] = {"ab", "abc ", std::string("a\x80\xFFZ", 4)};
    for (int round = 0; round < 60; ++round) {
        const std::string& alphabet = alphabets[round % 3];
        std::string text(static_cast<std::size_t>(random() % 300), ' ');
        for (char& c : text) c = alphabet[random() % alphabet.size()];
        std::vector<std::uint32_t> expected(text.size());
        std::iota(expected.begin(), expected.end(), 0U);
        const std::string_view view = text;
        // Each suffix is compared as a view into the one text, without copying. A suffix that is
        // the beginning of another sorts first: for "aa" the order is 1, 0.
        std::sort(expected.begin(), expected.end(),
                  [&](std::uint32_t a, std::uint32_t b) { return view.substr(a) < view.substr(b); });
        EXPECT_EQ(build_suffix_array(text), expected) << text;
        // The limit equals the text's length here, and a text of exactly that length is still
        // indexed.
        EXPECT_EQ(build_suffix_array(text, text.size(), 0), expected) << "64-bit interface: " << text;
    }
    // Three bytes against a limit of 2 give an empty table instead of a table of the first two.
    EXPECT_TRUE(build_suffix_array("abc", 2).empty()) << "a text beyond the limit is not indexed";
}

}  // namespace
}  // namespace qx::core::page_assets
