// Clip entries of every kind, as initial clips and pushed: what a page-sized fill and a hairline
// drawn under them keep.
#include "replay_fixture.hpp"

#include <gtest/gtest.h>

#include <functional>

namespace qx::core::tessellation::testing {
namespace {

// Replays one small page per case and samples the resulting meshes at chosen points. A fill is
// looked up in the page's solid meshes and a hairline in its line meshes, and each probe says
// whether the clip should leave the drawing there. ClipObjects owns the library objects and builds
// the clip entries from them, so it has to outlive the cases that point at them.
struct Probe {
    float x;
    float y;
    bool inside;
};

// The members are initialised in the order they are declared, so `font` has to stay above the two
// texts, whose initialisers use it.
struct ClipObjects {
    ClipObjects()
        : font(helvetica()),
          overlapping(make_path({{{10, 10}, {50, 10}, {50, 50}, {10, 50}}, {{30, 30}, {70, 30}, {70, 70}, {30, 70}}})),
          outer(rect_path(0, 0, 50, 50)),
          inner(rect_path(25, 25, 75, 75)),
          line(make_path({{{10, 50}, {90, 50}}}, false)),
          vertical(make_path({{{50, 0}, {50, 100}}}, false)),
          page(rect_path(0, 0, 100, 100)),
          wide(make_stroke(10)),
          thin(make_stroke(1)),
          hairline(make_stroke(0)),
          mask(white_image(1, 1)),
          two_glyphs(make_text(font, 50, {{glyph_of(font, 'I'), 'I', 10, 10}, {glyph_of(font, 'I'), 'I', 60, 10}})),
          spaces(make_text(font, 50, {{glyph_of(font, ' '), ' ', 10, 10}, {glyph_of(font, ' '), ' ', 40, 10}})) {
        // This is the matrix of the first I: scale 50, origin (10, 10). The bounds are therefore
        // in page coordinates, and adding 50 to x gives the same spot on the second I, whose
        // origin is (60, 10).
        stem = fz_bound_glyph(ctx(), font, glyph_of(font, 'I'), fz_make_matrix(50, 0, 0, 50, 10, 10));
    }
    ~ClipObjects() {
        for (fz_path* p : {overlapping, outer, inner, line, vertical, page}) fz_drop_path(ctx(), p);
        for (fz_stroke_state* s : {wide, thin, hairline}) fz_drop_stroke_state(ctx(), s);
        fz_drop_image(ctx(), mask);
        fz_drop_text(ctx(), two_glyphs);
        fz_drop_text(ctx(), spaces);
        fz_drop_font(ctx(), font);
    }

    ClipEntry stroked(const fz_path* path, const fz_stroke_state* stroke) const {
        ClipEntry entry;
        entry.kind = ClipKind::StrokePath;
        entry.path = path;
        entry.stroke = stroke;
        return entry;
    }
    // The stroke decides the kind, so this helper cannot make a stroked-text entry that lacks a
    // stroke.
    ClipEntry text(const fz_text* t, const fz_stroke_state* stroke = nullptr) const {
        ClipEntry entry;
        entry.kind = stroke == nullptr ? ClipKind::Text : ClipKind::StrokeText;
        entry.text = t;
        entry.stroke = stroke;
        return entry;
    }
    // The matrix maps the unit square onto the page, so the area kept is that square after
    // scaling, turning and moving.
    ClipEntry image_mask(tess::Matrix m) const {
        ClipEntry entry;
        entry.kind = ClipKind::ImageMask;
        entry.image = mask;
        entry.matrix = m;
        return entry;
    }

    fz_font* font;
    fz_path* overlapping;
    fz_path* outer;
    fz_path* inner;
    fz_path* line;
    fz_path* vertical;
    fz_path* page;
    fz_stroke_state* wide;
    fz_stroke_state* thin;
    fz_stroke_state* hairline;
    fz_image* mask;
    fz_text* two_glyphs;
    fz_text* spaces;
    fz_rect stem{};  // the first I of two_glyphs
};

TEST(ClipGeometry, FillsUnderEveryClipKindKeepOnlyTheClippedArea) {
    FaultScope scope;
    ClipObjects o;
    const float stem_x = (o.stem.x0 + o.stem.x1) / 2;
    const float stem_y = (o.stem.y0 + o.stem.y1) / 2;
    constexpr float R = 28.2842712f;  // 40 / sqrt(2): a square of side 40 turned by 45 degrees
    // A case leaves `walk_fails` false unless it names it; the last two rows set it.
    struct Case {
        const char* name;
        std::function<void(BatchBuilder&)> clip;
        std::vector<Probe> probes;
        bool walk_fails = false;
    };
    // In the overlap cases (40, 40) lies in both squares, 10 to 50 and 30 to 70. Both run in the
    // same direction, so the winding there is 2: even-odd drops the point and nonzero keeps it.
    // The nested rectangles leave 25 to 50 on both axes. The turned image has its corners near
    // (50, 10), (78, 38), (50, 67) and (22, 38). The 10 wide stroke covers y 45 to 55 and stops at
    // the line's ends, x 10 and 90. Spaces have no outline, so they must hide everything rather
    // than leave the page unclipped.
    const std::vector<Case> cases = {
        {"even-odd self-overlap", [&](BatchBuilder& b) { b.push_clip(path_clip(o.overlapping, true)); },
         {{20, 20, true}, {40, 40, false}, {60, 60, true}, {80, 80, false}}},
        {"nonzero self-overlap", [&](BatchBuilder& b) { b.push_clip(path_clip(o.overlapping, false)); },
         {{20, 20, true}, {40, 40, true}, {60, 60, true}, {80, 80, false}}},
        {"nested rectangles", [&](BatchBuilder& b) { b.initial_clip(path_clip(o.outer)).push_clip(path_clip(o.inner)); },
         {{40, 40, true}, {10, 10, false}, {60, 60, false}, {30, 60, false}}},
        {"two glyphs", [&](BatchBuilder& b) { b.push_clip(o.text(o.two_glyphs)); },
         {{stem_x, stem_y, true}, {stem_x + 50, stem_y, true}, {stem_x + 25, stem_y, false}, {stem_x, 5, false}}},
        {"spaces only", [&](BatchBuilder& b) { b.push_clip(o.text(o.spaces)); }, {{20, 20, false}, {50, 50, false}}},
        {"stroked glyph", [&](BatchBuilder& b) { b.push_clip(o.text(o.two_glyphs, o.thin)); },
         {{o.stem.x0, stem_y, true}, {stem_x, stem_y, false}, {o.stem.x1 + 50, stem_y, true}}},
        {"rotated image mask", [&](BatchBuilder& b) { b.push_clip(o.image_mask({R, R, -R, R, 50, 10})); },
         {{50, 38, true}, {50, 12, true}, {25, 15, false}, {75, 62, false}}},
        {"stroked open line", [&](BatchBuilder& b) { b.push_clip(o.stroked(o.line, o.wide)); },
         {{50, 50, true}, {85, 53, true}, {50, 58, false}, {5, 50, false}, {95, 50, false}}},
        {"unwalkable path hides everything", [&](BatchBuilder& b) { b.push_clip(path_clip(o.outer)); },
         {{10, 10, false}, {60, 60, false}}, true},
        {"unwalkable stroke hides everything", [&](BatchBuilder& b) { b.push_clip(o.stroked(o.line, o.wide)); },
         {{50, 50, false}, {60, 60, false}}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        JobRun run({}, STAND_IN_CALLS);
        BatchBuilder b;
        c.clip(b);
        // The filled path covers the whole 100 by 100 area, so at each probe only the clip decides
        // what is left.
        b.fill(o.page);
        // The fault is on only while the page is replayed, and is cleared before the next case
        // runs.
        faults.walk_fails = c.walk_fails;
        const PageTessellationOutput page = run.page(b.take());
        faults.walk_fails = false;
        for (const Probe& p : c.probes) EXPECT_EQ(filled_at(page.solid, p.x, p.y), p.inside) << p.x << ", " << p.y;
    }
}

TEST(ClipGeometry, HairlinesAreCutByEveryClipKind) {
    ClipObjects o;
    struct Case {
        const char* name;
        ClipEntry clip;
        std::vector<Probe> probes;  // on the vertical hairline x = 50
    };
    // Along x = 50 the rectangle keeps y up to 50, the wide stroke keeps y 45 to 55, and the
    // turned image keeps about y 10 to 67.
    const std::vector<Case> cases = {
        {"filled path", path_clip(o.outer), {{50, 20, true}, {50, 70, false}}},
        {"stroked open line", o.stroked(o.line, o.wide), {{50, 50, true}, {50, 40, false}, {50, 60, false}}},
        {"rotated image mask", o.image_mask({28.28f, 28.28f, -28.28f, 28.28f, 50, 10}),
         {{50, 40, true}, {50, 5, false}, {50, 80, false}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        JobRun run;
        BatchBuilder b;
        // The stroke has width 0, and its result is read from the page's line meshes, not from the
        // solid ones as for a fill.
        b.push_clip(c.clip).stroke(o.vertical, o.hairline);
        const PageTessellationOutput page = run.page(b.take());
        for (const Probe& p : c.probes) EXPECT_EQ(line_at(page.line, p.x, p.y), p.inside) << p.y;
    }
}

}  // namespace
}  // namespace qx::core::tessellation::testing
