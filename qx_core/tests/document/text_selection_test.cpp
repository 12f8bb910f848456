// The selection: its text and merged highlight quads over hand-made page texts, the nearest-glyph
// selection between two points against a brute-force search, and the selection carried over when
// the whole-document text replaces the per-page texts.

#include "document/loader_messages.hpp"
#include "document/selection.hpp"
#include "text_fixture.hpp"

#include "qx_engine/task_pool.hpp"

#include <gtest/gtest.h>

#include <random>

namespace qx::core::document {
namespace {

using testing::HandText;
using testing::Quad;

// The layer entry that the fixtures add to document.layers as not visible. Glyphs get layer 0
// unless told otherwise.
constexpr LayerRef HIDDEN_LAYER = 1;
// The annotation bit marks the reference as an annotation, and the low bits hold its index, here
// entry 0 of annotation_visibility.
constexpr LayerRef ANNOTATION = ANNOTATION_LAYER_BIT | 0;

// Line one: "ab cffi" (a space glyph covering the gap, one ligature glyph), all joined; a line break;
// line two: "d", "e" on a hidden layer, "f", a zero-width "g", "h" with a character-less glyph, and
// "i" in an annotation.
HandText sample_page() {
    HandText t;
    // Glyph indices used by the tests: a 0, b 1, space 2, c 3, ffi 4, d 5, e 6, f 7, g 8, h 9, the
    // character-less glyph 10, i 11. The line break has text but no glyph, so from "d" on a
    // glyph's index is no longer its segment's index.
    t.glyph("a", {{0, 0}}, false)
        .glyph("b", {{5, 0}}, true)
        .glyph(" ", {{10, 0}, {3, 0}}, true)
        .glyph("c", {{13, 0}}, true)
        .glyph("ffi", {{18, 0}}, true)
        .text_only(" ")
        .glyph("d", {{0, 20}}, false)
        .glyph("e", {{5, 20}}, true, HIDDEN_LAYER)
        .glyph("f", {{10, 20}}, true)
        .glyph("g", {{15, 20}, {0, 0}}, true)
        .glyph("h", {{15, 20}}, true)
        .extra_glyph({{20, 20}}, true)
        .glyph("i", {{30, 20}}, false, ANNOTATION);
    return t;
}

// A document whose page 0 is the sample page and whose page 1 has no text yet, with the layer of
// "e" hidden and the annotation of "i" visible.
struct SelectionFixture : ::testing::Test {
    Document document;

    SelectionFixture() {
        document.layers.push_back(LayerEntry{{}, 0, NO_LAYER, NO_LAYER, false, false});
        document.annotation_visibility = {true};
        testing::install_per_page(document, {SharedTextData(sample_page().page(0)), nullptr});
    }
    // Works out the visibility anew on each call, so a test changes layers or annotations first
    // and then selects.
    void select(std::uint64_t page, std::uint64_t first, std::uint64_t end) {
        selection_text(document.highlights, page, first, end, layer_visibility(document));
    }
    // Copies the corners of the highlight quads, four per quad. A selection must exist, as nothing
    // here checks for it.
    std::vector<gpu_assets::HighlightVertex> vertices() const {
        const auto* mesh = document.highlights.selection->highlight.data();
        return {mesh->vertices.span().begin(), mesh->vertices.span().end()};
    }
};

TEST_F(SelectionFixture, TextAndQuadsOfGlyphRanges) {
    struct Case {
        const char* what;
        std::uint64_t first, end;
        bool annotation_visible;
        const char* text;
        std::uint32_t quads;
    };
    // The ranges are glyph indices with an exclusive end. In 3 to 6 the text-only space lies
    // between "ffi" and "d", so it is part of the text although no glyph stands for it. In 5 to 8
    // the hidden "e" gives neither text nor quad, and "f" starts a new quad despite its join flag.
    const Case cases[] = {
        {"one glyph", 0, 1, true, "a", 1},
        {"a ligature glyph", 4, 5, true, "ffi", 1},
        {"a joined line with its space glyph", 0, 5, true, "ab cffi", 1},
        {"across the line break", 3, 6, true, "cffi d", 2},
        {"a hidden glyph splits the joined run", 5, 8, true, "df", 2},
        {"a degenerate glyph keeps its text, adds no quad", 8, 9, true, "g", 0},
        {"a degenerate glyph does not break the run", 7, 11, true, "fgh", 1},
        {"a character-less glyph selects its segment's text", 10, 11, true, "h", 1},
        {"a visible annotation's text", 9, 12, true, "hi", 2},
        {"a hidden annotation's text", 9, 12, false, "h", 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Must come before select, which reads the visibility.
        document.annotation_visibility = {c.annotation_visible};
        select(0, c.first, c.end);
        ASSERT_TRUE(document.highlights.selection.has_value());
        const TextSelection& s = *document.highlights.selection;
        EXPECT_EQ(s.text, c.text);
        // A quad is two triangles, six indices over four shared corners. The zero-width "g" alone
        // still makes a selection, with no indices and no vertices.
        EXPECT_EQ(s.index_count, 6 * c.quads);
        EXPECT_EQ(vertices().size(), 4U * c.quads);
        EXPECT_EQ(s.page, 0U);
        // The stored range is the requested one, hidden and zero-width glyphs included, so that
        // the selection can be rebuilt from it when visibility changes.
        EXPECT_EQ(s.first_glyph, c.first);
        EXPECT_EQ(s.end_glyph, c.end);
    }
}

TEST_F(SelectionFixture, MergedQuadSpansTheJoinedRun) {
    select(0, 0, 5);
    const auto v = vertices();
    ASSERT_EQ(v.size(), 4U);
    // The run goes from "a" at 0 to the end of "ffi" at 18 + 5 = 23. The corners are in the order
    // origin, u, u + v, v.
    const float expected[4][2] = {{0, 0}, {23, 0}, {23, 10}, {0, 10}};
    for (int i = 0; i < 4; ++i) {
        EXPECT_FLOAT_EQ(v[i].x, expected[i][0]);
        EXPECT_FLOAT_EQ(v[i].y, expected[i][1]);
    }
    const auto* mesh = document.highlights.selection->highlight.data();
    EXPECT_TRUE(mesh->immediate);
    // checked_matches rebuilds a quad from its first, second and sixth index, the origin, u and v
    // corners, so it depends on this order.
    EXPECT_EQ(std::vector<std::uint32_t>(mesh->indices.span().begin(), mesh->indices.span().end()),
              (std::vector<std::uint32_t>{0, 1, 2, 0, 2, 3}));
}

TEST_F(SelectionFixture, EmptyRangeClearsAndMissingPageTextKeeps) {
    struct Case {
        const char* what;
        std::uint64_t page, first, end;
        bool kept;
    };
    const Case cases[] = {
        {"empty range", 0, 3, 3, false},
        {"reversed range", 0, 4, 2, false},
        {"a page whose text has not arrived", 1, 0, 1, true},
        {"a page beyond the list", 7, 0, 1, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Every case starts from the selection "ab", so a kept selection can be told from a
        // cleared one.
        select(0, 0, 2);
        select(c.page, c.first, c.end);
        // An empty or reversed range means nothing is selected and clears. A page without text
        // says nothing about the selection, so the old one stays.
        ASSERT_EQ(document.highlights.selection.has_value(), c.kept);
        if (c.kept) {
            EXPECT_EQ(document.highlights.selection->text, "ab");
        }
    }
}

TEST_F(SelectionFixture, DisplayOrderOfTheSelection) {
    EXPECT_EQ(selected_text(document), std::nullopt);
    select(0, 0, 5);
    EXPECT_EQ(selected_text(document), "ab cffi");
    HandText hebrew;
    hebrew.glyph("\xD7\xA9", {{0, 0}}, false).glyph("\xD7\x9C", {{5, 0}}, true);  // shin, lamed
    testing::install_per_page(document, {SharedTextData(hebrew.page(0))});
    select(0, 0, 2);
    // The selection stores its text in the order of the page's text.
    EXPECT_EQ(document.highlights.selection->text, "\xD7\xA9\xD7\x9C");
    // selected_text turns a right-to-left run around by whole characters; turning its bytes around
    // would break the two-byte letters. The left-to-right text above comes back unchanged.
    EXPECT_EQ(selected_text(document), "\xD7\x9C\xD7\xA9");
}

// The nearest visible glyph by exact distance, the lower index at a tie.
std::optional<std::uint32_t> brute_nearest(const TextData& text, float x, float y, const LayerVisibility& visibility) {
    // Stays empty when every glyph is hidden.
    std::optional<std::uint32_t> best;
    float best_distance = 0;
    for (std::uint32_t g = 0; g < text.glyphs.size(); ++g) {
        if (!segment_layer_visible(g, text, visibility)) continue;
        const TextGlyph& glyph = text.glyphs[g];
        const float d = GlyphQuadEntry{glyph.origin, glyph.u_axis, glyph.v_axis, g}.distance_to(x, y);
        // The strict comparison keeps the earlier glyph when distances are equal, which is the tie
        // rule the tested search has to follow.
        if (!best || d < best_distance) {
            best = g;
            best_distance = d;
        }
    }
    return best;
}

// Compares nearest_visible_glyph with a scan over all glyphs, then checks that a drag between two
// points selects from the lower to the higher of their nearest glyphs.
TEST(GlyphUnderCursor, AgreesWithBruteForceOverRandomQuads) {
    std::mt19937 random(29);
    std::uniform_real_distribution<float> place(0, 200);
    std::uniform_real_distribution<float> axis(-12, 12);
    std::uniform_int_distribution<int> kind(0, 9);
    for (int round = 0; round < 40; ++round) {
        HandText t;
        // From 1 glyph in the first round to 196 in the last, so tiny and crowded pages are both
        // covered.
        const int count = 1 + round * 5;
        for (int i = 0; i < count; ++i) {
            Quad q{{place(random), place(random)}, {axis(random), axis(random)}, {axis(random), axis(random)}};
            // Kinds 5 to 9 keep the random quad, so about half the quads are arbitrary
            // parallelograms.
            switch (kind(random)) {
                case 0: q.u = {0, 0}; break;                                       // zero width
                case 1: q.v = {q.u[0] * 0.5F, q.u[1] * 0.5F}; break;               // parallel axes
                // v is u turned by a right angle to the side that makes u × v negative: u = (3, 4)
                // gives v = (4, -3), with a cross product of -25.
                case 2: q.v = {q.u[1], -q.u[0]}; break;                            // mirrored rectangle
                case 3: q.v = {-q.u[1] + 0.3F * q.u[0], q.u[0] + 0.3F * q.u[1]}; break;  // slanted
                case 4:  // the quad of the glyph before: equal distances
                    if (!t.builder.glyphs.empty()) {
                        const TextGlyph& last = t.builder.glyphs.back();
                        q = {last.origin, last.u_axis, last.v_axis};
                    }
                    break;
                default: break;
            }
            // A fresh draw hides about one glyph in ten. In small rounds this can leave no visible
            // glyph, and then no nearest one is expected.
            t.glyph("x", q, false, kind(random) == 0 ? HIDDEN_LAYER : 0);
        }
        Document document;
        document.layers.push_back(LayerEntry{{}, 0, NO_LAYER, NO_LAYER, false, false});
        auto page = t.page(0);
        // Moving the pointer into the document below does not move the TextData itself, so this
        // reference stays valid while the document holds the page.
        const TextData& text = *page;
        testing::install_per_page(document, {SharedTextData(std::move(page))});
        const LayerVisibility visibility = layer_visibility(document);
        for (int probe = 0; probe < 60; ++probe) {
            // Points near glyph corners and inside quads as well as anywhere.
            float x = place(random) * 1.1F - 10;
            // Both coordinates range from -10 to 210, a little beyond the 0 to 200 in which glyph
            // origins are placed.
            float y = place(random) * 1.1F - 10;
            // Every third probe takes the middle of a glyph, where a copied quad gives two glyphs
            // at distance zero and the lower index must win.
            if (probe % 3 == 0) {
                const TextGlyph& g = text.glyphs[static_cast<std::size_t>(probe) % text.glyphs.size()];
                x = g.origin[0] + 0.5F * g.u_axis[0] + 0.5F * g.v_axis[0];
                y = g.origin[1] + 0.5F * g.u_axis[1] + 0.5F * g.v_axis[1];
            }
            const auto expected = brute_nearest(text, x, y, visibility);
            ASSERT_EQ(nearest_visible_glyph(text, 0, x, y, visibility), expected)
                << "round " << round << " at (" << x << ", " << y << ")";
        }
        for (int drag = 0; drag < 10; ++drag) {
            const std::array<float, 2> a{place(random), place(random)};
            const std::array<float, 2> b{place(random), place(random)};
            const auto i = brute_nearest(text, a[0], a[1], visibility);
            const auto j = brute_nearest(text, b[0], b[1], visibility);
            for (const bool backwards : {false, true}) {
                // Cleared before each call, so the selection and flags seen afterwards come from
                // this drag and not from the one before.
                document.highlights.selection.reset();
                document.highlight_meshes_dirty = document.highlight_rends_dirty = false;
                glyph_under_cursor(document, backwards ? b : a, backwards ? a : b);
                EXPECT_TRUE(document.highlight_meshes_dirty && document.highlight_rends_dirty);
                // Whether a nearest glyph exists depends on visibility and not on the point, so i
                // and j are both set or both empty; the reads of *j below rely on that.
                ASSERT_EQ(document.highlights.selection.has_value(), i.has_value());
                if (!i) continue;
                EXPECT_EQ(document.highlights.selection->first_glyph, std::min(*i, *j));
                // The end is exclusive: nearest glyphs 7 and 3 give the range 3 to 8 in either
                // drag direction.
                EXPECT_EQ(document.highlights.selection->end_glyph, std::max(*i, *j) + 1U);
            }
        }
    }
}

TEST_F(SelectionFixture, NoTextOrNoVisibleGlyphOnlySetsTheFlags) {
    struct Case {
        const char* what;
        std::uint64_t page;
        bool hide_everything;
    };
    const Case cases[] = {
        {"a page whose text has not arrived", 1, false},
        {"a page beyond the list", 5, false},
        {"no visible glyph", 0, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Has to come before the glyphs are hidden, or there would be no "ab" to keep.
        select(0, 0, 2);
        document.current_page = c.page;
        // Layer 0 carries the ordinary glyphs, and "e" is hidden already. With the annotation
        // hidden as well, nothing on the page can be hit.
        document.layers[0].visible = !c.hide_everything;
        document.annotation_visibility = {!c.hide_everything};
        document.highlight_meshes_dirty = document.highlight_rends_dirty = false;
        // With visible text on page 0 these points would hit "a" and "h" and select far more than
        // "ab", so an unchanged text shows that the selection was left alone.
        glyph_under_cursor(document, {1, 1}, {20, 25});
        EXPECT_TRUE(document.highlight_meshes_dirty && document.highlight_rends_dirty);
        ASSERT_TRUE(document.highlights.selection.has_value());
        EXPECT_EQ(document.highlights.selection->text, "ab");
    }
}

// Per-page glyph indices start at 0 on each page, while whole-document indices run on through all
// pages. The test checks that a selection is shifted when the whole text arrives, and dropped when
// the page's glyph count has changed.
TEST(WholeTextInstall, TheSelectionKeepsItsGlyphs) {
    engine::TaskPools pools(engine::TaskPoolOptions{});
    const auto page_text = [](std::uint64_t page, int glyphs) {
        HandText t;
        // Eight letters are set aside per page: page 0 reads "abc" and page 1 "ijkl", so glyphs 1
        // to 3 of page 1 are "jk".
        for (int i = 0; i < glyphs; ++i) t.glyph(std::string(1, static_cast<char>('a' + page * 8 + i)), {{5.0F * i, 0}}, i > 0);
        return t;
    };
    struct Case {
        const char* what;
        int whole_glyphs_of_page_one;
        bool kept;
    };
    const Case cases[] = {{"same glyph count", 4, true}, {"another glyph count", 3, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Document document;
        testing::install_per_page(document,
                                  {SharedTextData(page_text(0, 3).page(0)), SharedTextData(page_text(1, 4).page(1))});
        selection_text(document.highlights, 1, 1, 3, layer_visibility(document));
        ASSERT_EQ(document.highlights.selection->text, "jk");
        std::vector<page_assets::TextSpan> records;
        records.push_back({0, page_text(0, 3).builder});
        // With three glyphs the page still reads "ijk" and contains "jk", yet the selection goes,
        // because old indices need not mean the same glyphs once the count differs.
        records.push_back({1, page_text(1, c.whole_glyphs_of_page_one).builder});
        apply_loader_message(document, loader::WholeText{std::make_unique<TextData>(
                                           page_assets::build_document_search_table(std::move(records)))});
        ASSERT_EQ(document.highlights.selection.has_value(), c.kept);
        if (!c.kept) continue;
        // Page 0 has three glyphs, so the range 1 to 3 becomes 4 to 6.
        EXPECT_EQ(document.highlights.selection->first_glyph, 4U);
        EXPECT_EQ(document.highlights.selection->end_glyph, 6U);
        // A visibility change rebuilds the selection from its stored range.
        const TextSelection stored = std::move(*document.highlights.selection);
        // The range is passed from the moved-out copy because the call replaces the document's
        // selection. Its indices are document-wide now and must still give "jk".
        selection_text(document.highlights, stored.page, stored.first_glyph, stored.end_glyph,
                       layer_visibility(document));
        EXPECT_EQ(document.highlights.selection->text, "jk");
    }
}

}  // namespace
}  // namespace qx::core::document
