// Text commands: glyph quads clipped with their texture coordinates, the output list each mode
// picks, characters reaching the page text with or without geometry, and bitmap glyphs drawn as
// images after the pending paths.
#include "replay_fixture.hpp"
#include "test_support.hpp"

#include <gtest/gtest.h>

namespace qx::core::tessellation::testing {
namespace {

// Holds the font, a glyph id and a stroke for one test. Members are initialised in declaration
// order, so font must stay declared before o, whose initialiser looks the glyph up in it.
struct TextObjects {
    TextObjects() : font(helvetica()), o(glyph_of(font, 'O')), stroke(make_stroke(1)) {}
    ~TextObjects() {
        fz_drop_stroke_state(ctx(), stroke);
        fz_drop_font(ctx(), font);
    }
    fz_font* font;
    int o;
    fz_stroke_state* stroke;
};

// Owns a text object for one test.
struct Text {
    // Takes over the caller's reference and drops it when the test ends.
    explicit Text(fz_text* t) : text(t) {}
    ~Text() { fz_drop_text(ctx(), text); }
    fz_text* text;
};

TEST(TextReplay, GlyphOutsideTheClipLeavesOnlyItsCharacter) {
    TextObjects t;
    Text text(make_text(t.font, 20, {{t.o, 'O', 60, 60}}));
    fz_path* clip = rect_path(0, 0, 20, 20);
    JobRun run;
    BatchBuilder b;
    // The clip has to be pushed before the text, since it applies to the commands that follow it.
    b.push_clip(path_clip(clip)).fill_text(text.text);
    fz_drop_path(ctx(), clip);
    const PageTessellationOutput page = run.page(b.take());
    EXPECT_TRUE(page.glyphs.empty());
    ASSERT_EQ(page.text.size(), 1U);
    EXPECT_EQ(page.text[0].builder.text, "O");
    // The clip ends at 20 and the glyph sits at 60, yet its character keeps a quad in the page
    // text: clipping removes what is drawn, not what can be read from the page.
    EXPECT_EQ(page.text[0].builder.glyphs.size(), 1U);
}

TEST(TextReplay, StraddlingGlyphKeepsItsTextureCoordinatesInsideTheQuad) {
    TextObjects t;
    // At size 30 the glyph starts at x 40 and reaches past x 50, where the clip ends, so its quad
    // has to be cut on the right.
    Text text(make_text(t.font, 30, {{t.o, 'O', 40, 40}}));
    fz_path* clip = rect_path(0, 0, 50, 100);
    JobRun run;
    BatchBuilder b;
    b.push_clip(path_clip(clip)).color(1, 0, 0, 1).fill_text(text.text);
    fz_drop_path(ctx(), clip);
    const PageTessellationOutput page = run.page(b.take());
    ASSERT_EQ(page.glyphs.size(), 1U);
    const GlyphItem& glyph = page.glyphs[0];
    EXPECT_EQ(glyph.glyph_id, t.o);
    EXPECT_EQ(glyph.font_key, page_assets::font_identity(t.font));
    // Order 1 belongs to the page quad, so the first drawn item gets 2.
    EXPECT_EQ(glyph.order, 2U);
    bool cut = false;
    for (const gpu_assets::ImageVertex& v : glyph.vertices) {
        EXPECT_LE(v.x, 50.0f);
        // A quad that was never cut could also pass the range checks, so at least one vertex must
        // lie exactly on the clip edge. The texture coordinates get a small tolerance because they
        // are interpolated in floating point.
        cut = cut || v.x == 50.0f;
        EXPECT_GE(v.u, -1e-5f);
        EXPECT_LE(v.u, 1 + 1e-5f);
        EXPECT_GE(v.v, -1e-5f);
        EXPECT_LE(v.v, 1 + 1e-5f);
        EXPECT_EQ(v.color, gpu_assets::pack_color(255, 0, 0, 255));
        EXPECT_EQ(v.blend_mode_z, 2U);
        EXPECT_EQ(v.mask_index, gpu_assets::NO_MASK_INDEX);
    }
    EXPECT_TRUE(cut) << "the clip edge crosses the quad";
}

TEST(TextReplay, ModeOffKeepsGlyphsOpaqueEveryOtherModeMakesThemTransparent) {
    TextObjects t;
    Text text(make_text(t.font, 20, {{t.o, 'O', 40, 40}}));
    for (const auto mode : {TransparencyMode::Off, TransparencyMode::ImagesOnly, TransparencyMode::GeometryOnly,
                            TransparencyMode::ImagesAndGeometry, TransparencyMode::Full}) {
        SCOPED_TRACE(int(mode));
        capture::JobSettings settings;
        settings.transparency_mode = static_cast<std::uint8_t>(mode);
        JobRun run(settings);
        BatchBuilder b;
        b.fill_text(text.text);
        const PageTessellationOutput page = run.page(b.take());
        const bool off = mode == TransparencyMode::Off;
        // The glyph must land in exactly one of the two lists: the glyph list with transparency
        // off, the transparent list in every other mode, even the one for images only.
        EXPECT_EQ(page.glyphs.size(), off ? 1U : 0U);
        ASSERT_EQ(page.transparent.size(), off ? 0U : 1U);
        if (!off) {
            EXPECT_EQ(page.transparent[0].kind(), 3);
            // The shift binds tighter than the bitwise or, so the key has 1 in its upper 32 bits
            // and 1 in its lower 32 bits, 4294967297 in all.
            EXPECT_EQ(page.transparent[0].order_key, std::uint64_t{1} << 32 | 1);
        }
    }
}

TEST(TextReplay, VerticalSpanWithoutWidthWarnsOnceAndKeepsItsAdvance) {
    FaultScope scope;
    TextObjects t;
    Text text(make_text(t.font, 20, {{t.o, 'O', 40, 40}}, 1));
    JobRun run({}, STAND_IN_CALLS);
    // The fault must be on before the page is replayed, as that is when the width is looked up.
    faults.width_fails = true;
    core::testing::LogCapture log({TESSELLATION_TARGET});
    BatchBuilder b;
    b.ignore_text(text.text);
    const PageTessellationOutput page = run.page(b.take());
    EXPECT_EQ(log.lines(), std::vector<std::string>{" WARN Failed to get glyph width: Error 2: no width"});
    ASSERT_EQ(page.text.size(), 1U);
    ASSERT_EQ(page.text[0].builder.glyphs.size(), 1U) << "the advance gives the glyph its quad";
    // The axis runs along y with length 20, the font size, so it comes from the vertical advance
    // and not from the width that failed.
    EXPECT_EQ(page.text[0].builder.glyphs[0].u_axis, (std::array<float, 2>{0, -20}));
}

TEST(TextReplay, ItemsWithoutGlyphsStillReachThePageText) {
    TextObjects t;
    // Glyph id -1 marks an item that has a character but no glyph to draw.
    Text text(make_text(t.font, 20, {{-1, 'x', 40, 40}}));
    struct Case {
        const char* name;
        std::function<void(BatchBuilder&)> record;
        // Empty means that the page gets no text entry at all, not an entry with an empty string.
        // This is the case for text recorded as not new, whose characters must not be added again.
        std::string text;
    };
    const std::vector<Case> cases = {
        {"fill", [&](BatchBuilder& b) { b.fill_text(text.text); }, "x"},
        {"stroke", [&](BatchBuilder& b) { b.stroke_text(text.text, t.stroke); }, "x"},
        {"ignore", [&](BatchBuilder& b) { b.ignore_text(text.text); }, "x"},
        {"fill, text not new", [&](BatchBuilder& b) { b.fill_text(text.text, false); }, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        JobRun run;
        BatchBuilder b;
        c.record(b);
        const PageTessellationOutput page = run.page(b.take());
        EXPECT_TRUE(page.glyphs.empty());
        EXPECT_TRUE(page.solid.empty());
        ASSERT_EQ(page.text.size(), c.text.empty() ? 0U : 1U);
        if (!c.text.empty()) {
            EXPECT_EQ(page.text[0].builder.text, c.text);
            EXPECT_TRUE(page.text[0].builder.glyphs.empty()) << "no advance, no quad";
        }
    }
}

TEST(TextReplay, InvalidUnicodeBecomesNoCharacter) {
    struct Case {
        int ucs;
        std::uint32_t character;
    };
    // The cases sit on the borders of the valid range: 0x10FFFF is the last code point and
    // 0x110000 the first value past it, while 0xD800 and 0xDFFF are the two ends of the
    // surrogates. MuPDF uses -1 for an item without a character.
    for (const Case& c : {Case{'A', 'A'}, Case{0x10FFFF, 0x10FFFF}, Case{0xD800, page_assets::NO_CHARACTER},
                          Case{0xDFFF, page_assets::NO_CHARACTER}, Case{-1, page_assets::NO_CHARACTER},
                          Case{0x110000, page_assets::NO_CHARACTER}}) {
        EXPECT_EQ(item_character(c.ucs), c.character) << c.ucs;
    }
}

TEST(TextReplay, BitmapGlyphFlushesPendingPathsFirst) {
    FaultScope scope;
    TextObjects t;
    Text text(make_text(t.font, 20, {{t.o, 'O', 40, 40}}));
    fz_path* a = rect_path(0, 0, 10, 10);
    fz_path* b = rect_path(80, 80, 90, 90);
    struct Case {
        const char* name;
        bool outline_fails;  // the glyph is cached as a bitmap
        std::size_t solid;
        std::size_t images;
        std::size_t glyphs;
    };
    // A bitmap glyph is drawn as an image between the squares, so the first square must be flushed
    // before it and the second starts a new solid: 2 solids, 1 image. An MSDF glyph goes to its
    // own list and leaves the pending paths alone, so both squares share 1 solid.
    for (const Case& c : {Case{"bitmap glyph", true, 2, 1, 0}, Case{"MSDF glyph", false, 1, 0, 1}}) {
        SCOPED_TRACE(c.name);
        capture::JobSettings settings;
        // Two squares have far fewer edges than this, so the limit never splits them and a second
        // solid can come only from the glyph's flush.
        settings.max_edges_per_solid_batch = 1000;
        JobRun run(settings, STAND_IN_CALLS);
        faults.outline_fails = c.outline_fails;
        BatchBuilder batch;
        batch.fill(a).fill_text(text.text).fill(b);
        const PageTessellationOutput page = run.page(batch.take());
        EXPECT_EQ(page.solid.size(), c.solid);
        EXPECT_EQ(page.images.size(), c.images);
        EXPECT_EQ(page.glyphs.size(), c.glyphs);
    }
    // Both cases record the same two paths, so they are dropped only after the loop.
    fz_drop_path(ctx(), a);
    fz_drop_path(ctx(), b);
}

}  // namespace
}  // namespace qx::core::tessellation::testing
