// Page text built item by item: the separator each glyph's place asks for, the characters items
// contribute, and the builder operations the joins use.
#include "page_assets/glyph_quad.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace qx::core::page_assets {
namespace {

// A horizontal glyph of size 10 (advance 0.5 em, so 5 wide) at (x, y).
struct Item {
    float x;
    float y;
    std::uint32_t character = 'a';
    // When false, advance and width keep the defaults of GlyphMetrics, while ascender and
    // descender are still set.
    bool has_metrics = true;
};

GlyphMetrics metrics_of(const Item& item) {
    GlyphMetrics m;
    m.character = item.character;
    if (item.has_metrics) {
        m.advance = 0.5f;
        m.width = 0.5f;
    }
    // Ascender minus descender is 1 em, so at size 10 each quad is 10 high.
    m.ascender = 0.75f;
    m.descender = -0.25f;
    return m;
}

TextBuilder build(const std::vector<Item>& items) {
    TextBuilder b;
    // The matrix scales one em to 10 units, and all items go to layer 7, which the segment checks
    // below expect on separators too.
    for (const Item& item : items) glyph_quad(b, metrics_of(item), {10, 0, 0, 10}, {item.x, item.y}, 7);
    return b;
}

std::vector<std::uint8_t> joins(const TextBuilder& b) {
    std::vector<std::uint8_t> out;
    for (const auto& g : b.glyphs) out.push_back(g.joins_previous);
    return out;
}

// In the case names s is the size, 10. The first glyph covers x from 0 to 5, so a second one at 8
// leaves a gap of 3, or 0.3 s, and gets a space; at 14 the gap is 9, or 0.9 s, and the text
// breaks.
TEST(GlyphQuad, SeparatorsFollowTheGlyphsPlaces) {
    struct Case {
        const char* name;
        std::vector<Item> items;
        std::string text;
        // A space has its own entry, so "a b" gives three values. A line break puts the same
        // character in the text without a glyph and gives two. An item without metrics gives none.
        std::vector<std::uint8_t> joins;  // per glyph, separator glyphs included
    };
    const std::vector<Case> cases = {
        {"adjacent, 0.1 s after the previous end", {{0, 0}, {6, 0, 'b'}}, "ab", {0, 1}},
        {"space, 0.3 s gap", {{0, 0}, {8, 0, 'b'}}, "a b", {0, 1, 1}},
        {"starting 0.5 s back inside the previous glyph", {{0, 0}, {0, 0, 'b'}}, "ab", {0, 0}},
        {"more than 0.8 s along the line", {{0, 0}, {14, 0, 'b'}}, "a b", {0, 0}},
        {"next line", {{0, 0}, {0, 12, 'b'}}, "a b", {0, 0}},
        {"a space glyph then a gap: no second space", {{0, 0, ' '}, {8, 0, 'b'}}, " b", {0, 1}},
        {"line break after a space", {{0, 0, ' '}, {0, 12, 'b'}}, " b", {0, 0}},
        {"half a percent off the baseline still joins", {{0, 0}, {5, 0.05f, 'b'}}, "ab", {0, 1}},
        {"two percent off the baseline does not", {{0, 0}, {5, 0.2f, 'b'}}, "ab", {0, 0}},
        {"a glyph without a character joins its segment", {{0, 0}, {5, 0, NO_CHARACTER}}, "a", {0, 1}},
        {"a character without metrics extends the segment", {{0, 0}, {5, 0, 'b', false}}, "ab", {0}},
        {"first item without metrics is text only", {{0, 0, 'b', false}, {0, 0}}, "ba", {0}},
        {"no character and no metrics adds nothing", {{0, 0, NO_CHARACTER, false}}, "", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const TextBuilder b = build(c.items);
        EXPECT_EQ(b.text, c.text);
        EXPECT_EQ(joins(b), c.joins);
        // Stops the case on a mismatch, because the loop below uses text positions as indices into
        // byte_segments.
        ASSERT_EQ(b.byte_segments.size(), b.text.size());
        // Segments cover the text in order, and every glyph names the segment that holds it.
        std::uint32_t at = 0;
        for (std::size_t s = 0; s < b.segments.size(); ++s) {
            EXPECT_EQ(b.segments[s].text_start, at);
            // The next segment has to start where this one ends, which rules out both gaps and
            // overlaps.
            at = b.segments[s].text_end;
            for (std::uint32_t i = b.segments[s].text_start; i < b.segments[s].text_end; ++i) {
                EXPECT_EQ(b.byte_segments[i], s);
            }
            for (std::uint32_t g = b.segments[s].glyph_start; g < b.segments[s].glyph_end; ++g) {
                EXPECT_EQ(b.glyphs[g].segment, s);
            }
            EXPECT_EQ(b.segments[s].layer, 7U);
        }
        // The last segment must reach the end of the text. With no segments, `at` is still 0 and
        // the text must be empty.
        EXPECT_EQ(at, b.text.size());
    }
}

TEST(GlyphQuad, QuadsAndReferenceSize) {
    TextBuilder b = build({{0, 0}, {8, 0, 'b'}});
    ASSERT_EQ(b.glyphs.size(), 3U);
    EXPECT_EQ(b.reference_size, 10.0f);
    const TextGlyph& first = b.glyphs[0];
    // The quad starts at the descender, −0.25 · 10 = −2.5, and not on the baseline.
    EXPECT_EQ(first.origin, (std::array<float, 2>{0, -2.5f}));
    EXPECT_EQ(first.u_axis, (std::array<float, 2>{5, 0}));
    EXPECT_EQ(first.v_axis, (std::array<float, 2>{0, 10}));
    const TextGlyph& space = b.glyphs[1];
    // The space fills the gap exactly, from the first glyph's end at 5 to the second glyph's start
    // at 8, so it is 3 wide.
    EXPECT_EQ(space.origin, (std::array<float, 2>{5, -2.5f}));
    EXPECT_EQ(space.u_axis, (std::array<float, 2>{3, 0}));
    EXPECT_EQ(space.v_axis, first.v_axis);
    // Vertical writing: across is the negated second row, along the first; the origin is centred
    // on the horizontal advance.
    GlyphMetrics vertical = metrics_of({0, 0});
    vertical.writing_mode = 1;
    // Differs from the advance of 0.5 to show which of them centres the quad. In x the quad runs
    // from −2 to 8 with its middle at 3, half of 0.6 · 10; the advance would have put the left
    // edge at −2.5.
    vertical.width = 0.6f;
    const GlyphQuad quad = glyph_text_quad(vertical, {10, 0, 0, 10}, {0, 0});
    EXPECT_FLOAT_EQ(quad.origin[0], -2.0f);
    EXPECT_FLOAT_EQ(quad.origin[1], 8.75f);
    EXPECT_EQ(quad.u_axis, (std::array<float, 2>{0, -10}));
    EXPECT_EQ(quad.v_axis, (std::array<float, 2>{10, 0}));
}

// The various space characters all become a plain space, so they count as one when a separator is
// chosen. The zero width space and the newline stay as they are. Two different ligatures, 0xFB05
// and 0xFB06, both become "st".
TEST(GlyphQuad, ExpandsSpacesAndLigatures) {
    struct Case {
        std::uint32_t character;
        std::string text;
    };
    const std::vector<Case> cases = {
        {0x09, " "},   {0xA0, " "},   {0x1680, " "}, {0x180E, " "}, {0x2000, " "},      {0x200A, " "},
        {0x202F, " "}, {0x205F, " "}, {0x3000, " "}, {0x200B, "\u200B"}, {0x0A, "\n"}, {0xFB00, "ff"},
        {0xFB01, "fi"}, {0xFB02, "fl"}, {0xFB03, "ffi"}, {0xFB04, "ffl"}, {0xFB05, "st"}, {0xFB06, "st"},
        {0xE9, "\xC3\xA9"}, {0x1F600, "\xF0\x9F\x98\x80"},
    };
    for (const Case& c : cases) EXPECT_EQ(expand_character(c.character), c.text) << std::hex << c.character;
}

// Both separator kinds put one space in the text unless it already ends with one, and just the
// Space kind adds a glyph. Adjacent and Start leave the builder as it was.
TEST(TextJoins, SeparatorsAppendAsTheirKindSays) {
    const GlyphQuad quad{{1, 2}, {3, 0}, {0, 4}};
    struct Case {
        const char* name;
        std::string before;
        SeparatorKind kind;
        std::string text;
        std::size_t glyphs;
    };
    const std::vector<Case> cases = {
        {"space", "a", SeparatorKind::Space, "a ", 1},
        {"space after a space", "a ", SeparatorKind::Space, "a ", 0},
        {"space into empty text", "", SeparatorKind::Space, " ", 1},
        {"line break", "a", SeparatorKind::LineBreak, "a ", 0},
        {"line break into empty text", "", SeparatorKind::LineBreak, " ", 0},
        {"line break after a space", "a ", SeparatorKind::LineBreak, "a ", 0},
        {"adjacent", "a", SeparatorKind::Adjacent, "a", 0},
        {"start", "a", SeparatorKind::Start, "a", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TextBuilder b = new_text_builder(8, 2, 2);
        // Skipped for empty text, so that those cases start with a builder that has no segment at
        // all.
        if (!c.before.empty()) push_text_segment(b, c.before, 1);
        // Taken before the join, so that the test can tell whether the join added a segment.
        const std::size_t segments = b.segments.size();
        join_text_segments(b, {c.kind, 0, quad}, 5);
        EXPECT_EQ(b.text, c.text);
        EXPECT_EQ(b.glyphs.size(), c.glyphs);
        EXPECT_EQ(b.byte_segments.size(), b.text.size());
        if (b.segments.size() > segments) {
            const TextSegment& s = b.segments.back();
            EXPECT_EQ(s.layer, 5U);
            EXPECT_EQ(s.text_end - s.text_start, 1U);
            // A line break's segment has an empty glyph range, while that of a space holds its one
            // glyph.
            EXPECT_EQ(s.glyph_end - s.glyph_start, c.glyphs);
        }
        if (c.glyphs == 1) {
            // The text pushed before the join has no glyphs, so the separator's glyph is at index
            // 0. It takes the quad it was given unchanged.
            EXPECT_EQ(b.glyphs[0].origin, quad.origin);
            EXPECT_EQ(b.glyphs[0].joins_previous, 1);
        }
    }
}

}  // namespace
}  // namespace qx::core::page_assets
