// The replay of drawing, state, group, clip and image commands: what is flushed when, under which
// colour, depth order and order key.
#include "replay_fixture.hpp"

#include <gtest/gtest.h>

namespace qx::core::tessellation::testing {
namespace {

// Records short command lists, replays each as one page and checks the meshes and transparent
// items that come out. Opaque meshes carry a depth order that starts at 1 and moves on with state
// changes, while transparent items carry a 64-bit key. The key has the command number, counted
// from 1, in its upper half and the item's number within the command in its lower half, so key(2,
// 1) sorts after key(1, 2). Tests that need fills to stay pending use merging(); the others take
// the default settings.
constexpr std::uint64_t key(std::uint32_t command, std::uint32_t sub) { return std::uint64_t{command} << 32 | sub; }

// Settings that keep opaque geometry pending until a state change flushes it.
capture::JobSettings merging() {
    capture::JobSettings settings;
    // The few rectangles drawn here have four edges each, so the limit is not reached and only a
    // state change or the end of the page flushes them.
    settings.max_edges_per_solid_batch = 1000;
    settings.max_edges_per_line_batch = 1000;
    return settings;
}

// `a` and `b` do not touch, so a point inside one shows that this very square was drawn. `big`
// covers both. `font` is declared before `text` because the text's initialiser uses it.
struct Objects {
    Objects()
        : a(rect_path(10, 10, 20, 20)),
          b(rect_path(30, 30, 40, 40)),
          big(rect_path(0, 0, 50, 50)),
          image(white_image(2, 2)),
          stroke(make_stroke(2)),
          font(helvetica()),
          text(make_text(font, 10, {{glyph_of(font, 'a'), 'a', 50, 50}})) {}
    ~Objects() {
        for (fz_path* p : {a, b, big}) fz_drop_path(ctx(), p);
        fz_drop_image(ctx(), image);
        fz_drop_stroke_state(ctx(), stroke);
        fz_drop_text(ctx(), text);
        fz_drop_font(ctx(), font);
    }
    fz_path* a;
    fz_path* b;
    fz_path* big;
    fz_image* image;
    fz_stroke_state* stroke;
    fz_font* font;
    fz_text* text;
};

TEST(CommandReplay, SetColorFlushesPendingPathsInTheOldColourAndOrder) {
    Objects o;
    JobRun run(merging());
    BatchBuilder b;
    // Both small squares are still pending in the starting black when the colour changes. They
    // have to go out as one mesh before red takes effect, or they would be drawn in the wrong
    // colour.
    b.fill(o.a).fill(o.b).color(1, 0, 0, 1).fill(o.big);
    const PageTessellationOutput page = run.page(b.take());
    ASSERT_EQ(page.solid.size(), 2U) << "the two black squares merged, then the red one";
    EXPECT_EQ(page.solid[0].order, 1U);
    EXPECT_EQ(page.solid[0].vertices[0].color, tess::pack_color(0, 0, 0, 255));
    EXPECT_TRUE(covers(page.solid[0].vertices, page.solid[0].indices, 15, 15));
    EXPECT_TRUE(covers(page.solid[0].vertices, page.solid[0].indices, 35, 35));
    EXPECT_EQ(page.solid[1].order, 2U);
    EXPECT_EQ(page.solid[1].vertices[0].color, tess::pack_color(255, 0, 0, 255));
}

TEST(CommandReplay, ClipCommandsFlushWhatWasDrawnUnderTheClipBefore) {
    Objects o;
    fz_path* small = rect_path(0, 0, 25, 25);
    JobRun run(merging());
    BatchBuilder b;
    // This gives three meshes of the same square: whole, cut to 25 by 25, and whole again. The
    // point (5, 5) is in all three, while (40, 40) is missing from the middle one.
    b.fill(o.big).push_clip(path_clip(small)).fill(o.big).pop_clip().fill(o.big);
    // The path is dropped before the replay, so the recorded batch has to keep it alive by itself.
    fz_drop_path(ctx(), small);
    const PageTessellationOutput page = run.page(b.take());
    ASSERT_EQ(page.solid.size(), 3U);
    const std::array<bool, 3> unclipped{true, false, true};
    for (std::size_t i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        EXPECT_TRUE(covers(page.solid[i].vertices, page.solid[i].indices, 5, 5));
        EXPECT_EQ(covers(page.solid[i].vertices, page.solid[i].indices, 40, 40), unclipped[i]);
    }
}

TEST(CommandReplay, PopClipOnAnEmptyStackStillFlushes) {
    Objects o;
    JobRun run(merging());
    BatchBuilder b;
    b.fill(o.a).pop_clip().fill(o.b);
    // With these limits the two fills would merge into one mesh if the pop did not flush.
    EXPECT_EQ(run.page(b.take()).solid.size(), 2U);
}

TEST(CommandReplay, GroupsAndTransparencyBecomeOrderedItems) {
    Objects o;
    struct Case {
        const char* name;
        std::function<void(BatchBuilder&)> record;
        std::vector<std::uint8_t> kinds;
        std::vector<std::uint64_t> keys;
        std::size_t opaque;               // opaque solid meshes
        std::uint32_t last_opaque_order;  // of the last one
    };
    // Each group marker moves the depth order on by one, so a fill after begin and end has order
    // 3, and after a lone end has order 2. An opaque fill inside a group joins the transparent
    // items and leaves no opaque mesh. The stroke case yields two items from one command, so they
    // share command number 1 and differ in the lower half of the key.
    const std::vector<Case> cases = {
        {"empty group pair", [&](BatchBuilder& b) { b.begin_group(77).end_group().fill(o.a); }, {4, 5},
         {key(1, 1), key(2, 1)}, 1, 3},
        {"end group with none open", [&](BatchBuilder& b) { b.end_group().fill(o.a); }, {5}, {key(1, 1)}, 1, 2},
        {"opaque fill inside a group", [&](BatchBuilder& b) { b.begin_group(77).fill(o.a).end_group(); },
         {4, 0, 5}, {key(1, 1), key(2, 1), key(3, 1)}, 0, 0},
        {"transparent fill", [&](BatchBuilder& b) { b.color(0, 0, 1, 0.5f).fill(o.a); }, {0}, {key(1, 1)}, 0, 0},
        {"transparent stroke: outline, then centre line", [&](BatchBuilder& b) { b.color(0, 0, 1, 0.5f).stroke(o.a, o.stroke); },
         {0, 1}, {key(1, 1), key(1, 2)}, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        JobRun run;
        BatchBuilder b;
        c.record(b);
        const PageTessellationOutput page = run.page(b.take());
        std::vector<std::uint8_t> kinds;
        std::vector<std::uint64_t> keys;
        for (const RawTransparentItem& item : page.transparent) {
            kinds.push_back(item.kind());
            keys.push_back(item.order_key);
        }
        EXPECT_EQ(kinds, c.kinds);
        EXPECT_EQ(keys, c.keys);
        // The size has to match before `back()` is called below, and the cases that expect no
        // opaque mesh skip that call.
        ASSERT_EQ(page.solid.size(), c.opaque);
        if (c.opaque > 0) {
            EXPECT_EQ(page.solid.back().order, c.last_opaque_order);
        }
    }
}

TEST(CommandReplay, SingularImageDrawsNothingButTakesTwoDepthOrders) {
    Objects o;
    JobRun run;
    BatchBuilder b;
    // The four scale and skew values are zero, so the image collapses to the point (10, 10) and
    // has no area to draw.
    b.fill(o.a).image(o.image, {0, 0, 0, 0, 10, 10}).fill(o.b);
    const PageTessellationOutput page = run.page(b.take());
    EXPECT_TRUE(page.images.empty());
    ASSERT_EQ(page.solid.size(), 2U);
    EXPECT_EQ(page.solid[0].order, 1U);
    // The first fill has order 1 and the image moves the order on twice, so the next fill gets 1 +
    // 2 = 3.
    EXPECT_EQ(page.solid[1].order, 3U);
}

TEST(CommandReplay, ImagesAreTransparentOnlyWhereTheModeAllowsOrInsideAGroup) {
    Objects o;
    struct Case {
        TransparencyMode mode;
        bool in_group;
        bool opaque_item;
        std::uint8_t transparent_flag;  // of the transparent item
    };
    // The image has alpha 0.5 in every row, yet without a group the first two modes keep it
    // opaque. In a group it goes to the transparent list even with the mode off, but its flag
    // stays 0.
    const std::vector<Case> cases = {
        {TransparencyMode::Off, false, true, 0},
        {TransparencyMode::GeometryOnly, false, true, 0},
        {TransparencyMode::ImagesOnly, false, false, 1},
        {TransparencyMode::ImagesAndGeometry, false, false, 1},
        {TransparencyMode::Full, false, false, 1},
        {TransparencyMode::Off, true, false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << "mode " << int(c.mode) << (c.in_group ? " in a group" : ""));
        capture::JobSettings settings;
        settings.transparency_mode = static_cast<std::uint8_t>(c.mode);
        JobRun run(settings);
        BatchBuilder b;
        if (c.in_group) b.begin_group(1);
        b.image(o.image, {40, 0, 0, 40, 10, 10}, 0.5f);
        const PageTessellationOutput page = run.page(b.take());
        // When a group is opened first, the begin marker is command 1 and the image becomes
        // command 2.
        const std::uint32_t image_command = c.in_group ? 2 : 1;
        if (c.opaque_item) {
            ASSERT_EQ(page.images.size(), 1U);
            EXPECT_EQ(page.images[0].order, 2U) << "between the two depth orders the image takes";
            EXPECT_TRUE(covers(page.images[0].vertices, page.images[0].indices, 30, 30));
            continue;
        }
        ASSERT_FALSE(page.transparent.empty());
        // The last item is taken because the begin marker comes before the image in the list.
        const RawTransparentItem& item = page.transparent.back();
        ASSERT_EQ(item.kind(), 2);
        EXPECT_EQ(std::get<transparent::Image>(item.payload).transparent, c.transparent_flag);
        EXPECT_EQ(std::get<transparent::Image>(item.payload).alpha, 0.5f);
        EXPECT_EQ(item.order_key, key(image_command, 1));
    }
}

TEST(CommandReplay, CancelStopsBeforeTheNextCommandWithoutTheLastFlush) {
    Objects o;
    FaultScope scope;
    struct Case {
        const char* name;
        capture::JobSettings settings;
        std::size_t solid;
    };
    // By default the first fill is already a mesh when the cancel arrives, so it stays. With
    // merging() it is still pending, and as the last flush is skipped it is lost.
    for (const Case& c : {Case{"each fill flushed at once", {}, 1}, Case{"fills left pending", merging(), 0}}) {
        SCOPED_TRACE(c.name);
        JobRun run(c.settings, STAND_IN_CALLS);
        // Each case has a new run with its own abort cookie, so the fault has to be pointed at it
        // again.
        faults.abort = run.shared->abort.get();
        faults.abort_on_advance = true;
        BatchBuilder b;
        // Replaying the ignored text reads a glyph advance, and that read requests the abort. The
        // cancel thus falls between the two fills, and the second is not replayed.
        b.fill(o.a).ignore_text(o.text).fill(o.b);
        run.job(0, b.take());
        run.read_entry(0, [&](const PageTessellationOutput& page) {
            EXPECT_EQ(page.solid.size(), c.solid);
            // A cancelled page still counts as done.
            EXPECT_EQ(page.done, 1U);
        });
    }
}

}  // namespace
}  // namespace qx::core::tessellation::testing
