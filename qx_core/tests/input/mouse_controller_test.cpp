// The mouse controller over scripted frames of window events: the gestures of both modes, drags
// and clicks, the Space override, the wheel's units and page steps, the GUI's pointer capture and
// the cursor icons.

#include "mouse_harness.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

namespace qx::core::input {
namespace {

using settings::MouseMode;
using shell::KeyCode;
using shell::MouseButton;
using testing::MouseHarness;

// Pixel (400, 300) is the centre of the 800 x 600 window, so it shows the camera's own world point
// (300, -400). It lies clear of the link (pixels 500 to 550) and the annotation (250 to 300), and
// a drag of 10 pixels to the right still ends over the glyph row.
constexpr float CX = 400.0F;  // a pixel over the glyph row
constexpr float CY = 300.0F;

// What a gesture should cause. The Alternate values are the same action scaled by the second
// settings factor, and ScrollSwapped is a scroll whose vertical notch moves the view along x.
enum class Outcome { Select, Pan, PanAlternate, Rotate, Scroll, ScrollSwapped, Zoom, ZoomAlternate, Pages };
enum class Gesture { LeftDrag, RightDrag, WheelDown };

// One row of the gesture table. The keys in `held` go down before the gesture begins and stay down
// through it.
struct MouseRow {
    MouseMode mode;
    Gesture gesture;
    std::vector<KeyCode> held;
    Outcome outcome;
};

// What a gesture left behind. An empty optional means that no such command was pending, so a row
// can check for the absence of the other effects as well as for its own.
struct Seen {
    std::optional<ScreenMoveCamera> move;
    std::optional<ScreenRotateCamera> rotate;
    std::optional<ScreenZoomCamera> zoom;
    std::optional<std::uint64_t> requested_page;
    bool selected = false;
    gui::GuiCursor cursor = gui::GuiCursor::Arrow;
};

// Runs the gesture: a press frame, then a 10-pixel move right (drags), or one wheel notch down.
Seen run(const MouseRow& row) {
    // A fresh app for each row, so no held key, drag state or pending command carries over from
    // the row before.
    MouseHarness h(row.mode);
    h.move(CX, CY);
    for (const KeyCode k : row.held) h.key(k, true);
    // The pointer position and held keys get a frame of their own, so the press or notch that
    // follows meets modifiers and a Space override already in force.
    h.frame();
    if (row.gesture == Gesture::WheelDown) {
        h.wheel(0.0F, -1.0F);
    } else {
        h.button(row.gesture == Gesture::LeftDrag ? MouseButton::left() : MouseButton::right(), true);
        h.frame();
        EXPECT_FALSE(h.take<ScreenMoveCamera>().has_value()) << "a fresh press never drags";
        // 10 pixels is well past the 2 pixels of travel at which a press turns into a drag.
        h.move(CX + 10.0F, CY);
    }
    // Nothing in the harness consumes a page request, so clearing it here means that a value seen
    // below was written by the gesture's own frame.
    h.document().requested_page.reset();
    h.frame();
    return {h.take<ScreenMoveCamera>(), h.take<ScreenRotateCamera>(), h.take<ScreenZoomCamera>(),
            h.document().requested_page, h.document().highlights.selection.has_value(), h.cursor()};
}

// Works each expected point out by hand: take the pixel's offset from the viewport centre, flip y,
// multiply by the projection scale and the transform scale, rotate, then add the transform's
// position. In the "transform scale" case the offset (10, 20) becomes (10, -20), then (20, -60),
// and lands on (50, -100).
TEST(MouseController, TheCursorsWorldPointFollowsViewportScaleRotationAndTransformScale) {
    struct Case {
        const char* name;
        Vec2 p;
        LogicalViewport viewport;
        float scale;
        render::Transform transform;
        Vec2 world;
    };
    const LogicalViewport plain{.min_x = 0.0F, .min_y = 0.0F, .width = 800.0F, .height = 600.0F, .scale_factor = 1.0F};
    // The centre is (200, 100), so the corner (100, 50) is offset by (-100, 50) after the y flip
    // and lands on (-70, 10). The scale factor of 2 must not enter the result: pixel and viewport
    // are already in the same units.
    const LogicalViewport offset{.min_x = 100.0F, .min_y = 50.0F, .width = 200.0F, .height = 100.0F, .scale_factor = 2.0F};
    const render::Transform at{.x = 30.0F, .y = -40.0F};
    render::Transform turned = at;
    // A quarter turn takes the offset (10, 0) to (0, 10), so moving the pointer right moves the
    // world point up, from y -40 to -30.
    turned.rotation = std::numbers::pi_v<float> / 2.0F;
    render::Transform stretched = at;
    stretched.scale_x = 2.0F;
    stretched.scale_y = 3.0F;
    const Case cases[] = {
        {"centre", {400.0F, 300.0F}, plain, 1.0F, at, {30.0F, -40.0F}},
        {"right and down, y turned upward", {410.0F, 320.0F}, plain, 1.0F, at, {40.0F, -60.0F}},
        {"scale", {410.0F, 320.0F}, plain, 0.5F, at, {35.0F, -50.0F}},
        {"quarter turn", {410.0F, 300.0F}, plain, 1.0F, turned, {30.0F, -30.0F}},
        {"viewport's top-left corner", {100.0F, 50.0F}, offset, 1.0F, at, {-70.0F, 10.0F}},
        {"transform scale", {410.0F, 320.0F}, plain, 1.0F, stretched, {50.0F, -100.0F}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Vec2 w = cursor_world_position(c.p, c.viewport, {.near = 0.0F, .far = 1.0F, .scale = c.scale}, c.transform);
        // A tolerance is needed because the cosine of a float quarter turn is not exactly zero.
        EXPECT_NEAR(w.x, c.world.x, 1e-4F);
        EXPECT_NEAR(w.y, c.world.y, 1e-4F);
    }
}

// Each row is checked for all five effects, so a gesture that does its own job and also triggers
// another one fails.
TEST(MouseController, GestureTableOfBothModes) {
    using enum Outcome;
    using enum Gesture;
    const KeyCode ctrl = KeyCode::ControlLeft;
    // The right Alt key here and the left one in the page-step test: both must count as Alt.
    const KeyCode alt = KeyCode::AltRight;
    const KeyCode shift = KeyCode::ShiftLeft;
    const std::vector<MouseRow> rows = {
        {MouseMode::Select, LeftDrag, {}, Select},
        {MouseMode::Select, LeftDrag, {ctrl}, Select},
        {MouseMode::Select, LeftDrag, {alt}, Select},
        {MouseMode::Select, RightDrag, {}, Pan},
        {MouseMode::Select, RightDrag, {ctrl}, Rotate},
        {MouseMode::Select, RightDrag, {alt}, PanAlternate},
        {MouseMode::Select, WheelDown, {}, Scroll},
        {MouseMode::Select, WheelDown, {shift}, ScrollSwapped},
        {MouseMode::Select, WheelDown, {alt}, Pages},
        {MouseMode::Select, WheelDown, {ctrl}, Zoom},
        {MouseMode::Select, WheelDown, {ctrl, alt}, ZoomAlternate},
        {MouseMode::Select, WheelDown, {ctrl, shift}, Zoom},   // Shift leaves zooms alone
        {MouseMode::Select, WheelDown, {alt, shift}, Pages},   // and page steps
        {MouseMode::Select, LeftDrag, {KeyCode::Space}, Pan},  // Space: Pan behaviour
        {MouseMode::Select, WheelDown, {KeyCode::Space}, Zoom},
        {MouseMode::Pan, LeftDrag, {}, Pan},
        {MouseMode::Pan, LeftDrag, {ctrl}, Rotate},
        {MouseMode::Pan, LeftDrag, {alt}, PanAlternate},
        {MouseMode::Pan, RightDrag, {}, Select},
        {MouseMode::Pan, RightDrag, {ctrl}, Select},
        {MouseMode::Pan, RightDrag, {alt}, Select},
        {MouseMode::Pan, WheelDown, {}, Zoom},
        {MouseMode::Pan, WheelDown, {alt}, ZoomAlternate},
        {MouseMode::Pan, WheelDown, {ctrl}, Scroll},
        {MouseMode::Pan, WheelDown, {ctrl, shift}, ScrollSwapped},
        {MouseMode::Pan, WheelDown, {ctrl, alt}, Pages},
        {MouseMode::Pan, RightDrag, {KeyCode::Space}, Pan},  // Space: Select behaviour
    };
    // The harness changes only the mouse mode in its settings, so the factors of a default
    // AppSettings are the ones the controller used.
    const settings::AppSettings defaults;
    for (std::size_t i = 0; i < rows.size(); ++i) {
        SCOPED_TRACE(i);
        const Seen seen = run(rows[i]);
        const Outcome o = rows[i].outcome;
        // Drags and scrolls both arrive as ScreenMoveCamera, so its presence cannot tell them
        // apart; the delta checks below do.
        const bool pans = o == Pan || o == PanAlternate || o == Scroll || o == ScrollSwapped;
        EXPECT_EQ(seen.move.has_value(), pans);
        EXPECT_EQ(seen.rotate.has_value(), o == Rotate);
        EXPECT_EQ(seen.zoom.has_value(), o == Zoom || o == ZoomAlternate);
        EXPECT_EQ(seen.requested_page.has_value(), o == Pages);
        EXPECT_EQ(seen.selected, o == Select);
        if (o == Pan) { EXPECT_EQ(seen.move->delta, (Vec2{10.0F * defaults.mouse_pan_factor, 0.0F})); }
        if (o == PanAlternate) { EXPECT_EQ(seen.move->delta, (Vec2{10.0F * defaults.mouse_pan_factor_alternate, 0.0F})); }
        // One line of wheel is 100 pixels, and wheel down is -1, hence -100.
        if (o == Scroll) { EXPECT_EQ(seen.move->delta, (Vec2{0.0F, -100.0F})); }
        if (o == ScrollSwapped) { EXPECT_EQ(seen.move->delta, (Vec2{-100.0F, 0.0F})); }
        // A rotation carries the two pointer pixels as they are, with no factor applied.
        if (o == Rotate) { EXPECT_EQ((std::pair{seen.rotate->from, seen.rotate->to}), (std::pair{Vec2{CX, CY}, Vec2{CX + 10.0F, CY}})); }
        if (o == Zoom || o == ZoomAlternate) {
            const float z = o == Zoom ? defaults.mouse_zoom_factor : defaults.mouse_zoom_factor_alternate;
            EXPECT_EQ(seen.zoom->position, (Vec2{CX, CY}));
            // The zoom is 1.1 to the power of lines times the settings factor. One notch down is
            // -1 line, so the exponent is -z and the result is the inverse of one notch up.
            EXPECT_FLOAT_EQ(seen.zoom->factor, std::pow(1.1F, -z));
        }
        if (o == Pages) { EXPECT_EQ(*seen.requested_page, testing::TEXT_PAGE + 1) << "wheel down: the next page"; }
        if (o == Pan || o == PanAlternate || o == Rotate) { EXPECT_EQ(seen.cursor, gui::GuiCursor::Grabbing); }
        if (o == Select) { EXPECT_EQ(seen.cursor, gui::GuiCursor::TextInput); }
    }
}

// The expected deltas here are plain pixel distances, which holds while the default
// `mouse_pan_factor` is 1.
TEST(MouseController, TravelIsPathLengthAndTheReleaseOfADragIsNoClick) {
    MouseHarness h;
    h.move(CX, CY);
    h.frame();
    h.button(MouseButton::right(), true);
    h.frame();
    h.move(CX + 1.5F, CY);
    h.frame();
    EXPECT_FALSE(h.take<ScreenMoveCamera>().has_value()) << "1.5 pixels do not drag";
    // The pointer is back where it was pressed, so its displacement is 0, but its path is 1.5 +
    // 1.5 = 3 pixels and passes the threshold of 2. The pan sent is this frame's -1.5 alone; the
    // movement made before the threshold is not added later.
    h.move(CX, CY);
    h.frame();
    ASSERT_EQ(h.take<ScreenMoveCamera>()->delta, (Vec2{-1.5F, 0.0F})) << "there and back is 3 pixels of travel";
    EXPECT_FLOAT_EQ(h.state().right.travel, 2.0F) << "travel stops at the threshold";
    h.button(MouseButton::right(), false);
    h.frame();
    EXPECT_FALSE(h.take<ui::ShowCopyContextMenu>().has_value()) << "the release that ends a drag";
    // After the release `active` drops while `was_dragging` stays set, which still tells the end
    // of a drag from a click.
    EXPECT_TRUE(h.state().right.was_dragging);
    EXPECT_FALSE(h.state().right.active);
    // A click (press and release without travel) asks for the copy menu, with neither part.
    h.button(MouseButton::right(), true);
    h.frame();
    h.button(MouseButton::right(), false);
    h.frame();
    const auto menu = h.take<ui::ShowCopyContextMenu>();
    ASSERT_TRUE(menu.has_value());
    EXPECT_FALSE(menu->selection.has_value());
    EXPECT_FALSE(menu->link.has_value());
}

TEST(MouseController, TheReleaseEndingADragOverALinkFollowsNothingAndAClickDoes) {
    for (const bool drag : {true, false}) {
        SCOPED_TRACE(drag);
        MouseHarness h(MouseMode::Pan);
        // Pixel 480 lies between the glyph row's end (450) and the link's start (500), so the drag
        // begins on empty page and travels 40 pixels. The click case starts at 520 and the later
        // move to the same point adds no travel. Both releases happen over the link.
        h.move(drag ? 480.0F : 520.0F, CY);
        h.frame();
        h.button(MouseButton::left(), true);
        h.frame();
        h.move(520.0F, CY);  // over the link
        h.frame();
        h.button(MouseButton::left(), false);
        h.frame();
        const auto fit = h.take<FitLinkTarget>();
        EXPECT_EQ(fit.has_value(), !drag);
        if (fit) { EXPECT_EQ(fit->page, 7U); }
    }
}

TEST(MouseController, SpaceOverridesWhileHeldUnlessTheGuiTookItAndFollowsACycledMode) {
    MouseHarness h;
    h.move(CX, CY);
    h.key(KeyCode::Space, true);
    h.frame();
    // The override sits beside the chosen mode and does not change it, so releasing Space has a
    // mode to return to.
    EXPECT_EQ(h.mode().override_mode(), MouseMode::Pan);
    EXPECT_EQ(h.mode().mode, MouseMode::Select);
    EXPECT_EQ(h.cursor(), gui::GuiCursor::Grab);
    // Cycling while Space is held: the override turns with the chosen mode from the next run.
    h.app.world().resource_mut<utils::Action<CycleMouseMode>>().send({});
    h.frame();
    // Only the chosen mode is checked after this frame, because the override catches up one frame
    // later.
    EXPECT_EQ(h.mode().mode, MouseMode::Pan);
    h.frame();
    EXPECT_EQ(h.mode().override_mode(), MouseMode::Select);
    EXPECT_EQ(h.mode().effective(), MouseMode::Select);
    // A text field holding the keyboard takes plain Space: no override.
    h.mask().key_mode = gui::EverythingTaken{};
    h.frame();
    EXPECT_EQ(h.mode().override_mode(), std::nullopt);
    h.mask().key_mode = gui::NothingTaken{};
    h.key(KeyCode::Space, false);
    h.frame();
    EXPECT_EQ(h.mode().override_mode(), std::nullopt);
    EXPECT_EQ(h.mode().effective(), MouseMode::Pan);
}

TEST(MouseController, AltWheelStepsPagesByCeilingClampedAtTheEnds) {
    struct Case {
        std::uint64_t current;
        float y;
        shell::MouseScrollUnit unit;
        std::uint64_t requested;
    };
    using enum shell::MouseScrollUnit;
    // The step is the size of the wheel movement rounded up: 2.5 lines is 3 pages, so 5 becomes 2,
    // and -30 pixels is -0.3 lines, still a full page to 6. Movements as small as 0.001 count as
    // no step, yet page 5 is still requested. The target is held within 0 and 9: from 8, five
    // pages down gives 9. At 1e30 the step is larger than a 64-bit integer can hold and must still
    // end on the first or last page.
    const Case cases[] = {
        {5, 1.0F, Line, 4},    {5, -1.0F, Line, 6},      {5, 2.5F, Line, 2},  {5, 0.001F, Line, 5},
        {5, -0.0005F, Line, 5}, {1, 3.0F, Line, 0},      {8, -5.0F, Line, 9}, {5, -30.0F, Pixel, 6},
        {5, 1e30F, Line, 0},    {5, -1e30F, Line, 9},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.current << " " << c.y);
        MouseHarness h;
        h.document().current_page = c.current;
        h.move(CX, CY);
        h.key(KeyCode::AltLeft, true);
        h.frame();
        h.wheel(0.0F, c.y, c.unit);
        h.frame();
        EXPECT_EQ(h.document().requested_page, c.requested);
    }
    MouseHarness empty;
    // With no pages there is no last index to clamp to, so the controller must make no request at
    // all.
    empty.document() = testing::hand_made_document(0, 0);
    empty.move(CX, CY);
    empty.key(KeyCode::AltLeft, true);
    empty.wheel(0.0F, 1.0F);
    empty.frame();
    EXPECT_FALSE(empty.document().requested_page.has_value()) << "no pages: no page change";
}

TEST(MouseController, PixelWheelCountsAHundredPixelsAsALineAndAHorizontalWheelZoomsInPanMode) {
    MouseHarness h(MouseMode::Pan);
    h.move(CX, CY);
    h.wheel(50.0F, 0.0F, shell::MouseScrollUnit::Pixel);
    h.wheel(0.0F, 50.0F, shell::MouseScrollUnit::Pixel);
    h.frame();
    EXPECT_FLOAT_EQ(h.take<ScreenZoomCamera>()->factor, 1.1F) << "x and y together make one line";
    h.key(KeyCode::ControlLeft, true);
    h.wheel(0.0F, 25.0F, shell::MouseScrollUnit::Pixel);
    h.frame();
    EXPECT_EQ(h.take<ScreenMoveCamera>()->delta, (Vec2{0.0F, 25.0F}));
}

TEST(MouseController, AWheelScrollWrittenAfterADragPanWinsTheFrame) {
    MouseHarness h;
    h.move(CX, CY);
    h.frame();
    h.button(MouseButton::right(), true);
    h.frame();
    h.move(CX + 10.0F, CY);
    h.wheel(0.0F, 1.0F);
    h.frame();
    // The drag alone would send (10, 0). The two moves are not added to (10, 100); the scroll
    // replaces the pan.
    EXPECT_EQ(h.take<ScreenMoveCamera>()->delta, (Vec2{0.0F, 100.0F}));
}

// Wheel events that the window shell delivers during a frame (after the event buffers turned):
// they stay readable in the next frame unless a run reads them.
struct LateWheel {
    // Filled by a test before `frame()` and emptied by `deliver_late_wheel` during it.
    std::vector<shell::MouseWheel> events;
};

void deliver_late_wheel(engine::ResMut<LateWheel> late, engine::ResMut<engine::Events<shell::MouseWheel>> wheel) {
    for (const shell::MouseWheel& e : late->events) wheel->send(e);
    // Without this the same notches would be sent again in the next frame, and a test could not
    // tell old wheel movement from new.
    late->events.clear();
}

TEST(MouseController, GuiPointerOrAnOutsidePointerEndsTheRunAndItsWheelIsNeverApplied) {
    for (const bool outside : {false, true}) {
        SCOPED_TRACE(outside);
        MouseHarness h;
        h.app.init_resource<LateWheel>();
        h.app.add_systems(engine::PreUpdate{}, deliver_late_wheel);
        h.move(CX, CY);
        h.frame();
        h.button(MouseButton::right(), true);
        h.frame();
        if (outside) {
            // Pixel columns run from 0 to 799.
            h.move(800.0F, CY);  // one past the last column
        } else {
            h.mask().pointer = true;
            h.move(CX + 30.0F, CY);
        }
        h.key(KeyCode::Space, true);
        // One notch arrives before the frame and one during it, from the late queue. The
        // controller has to discard both, though it applies neither.
        h.wheel(0.0F, 1.0F);
        h.app.world().resource_mut<LateWheel>().events.push_back({shell::MouseScrollUnit::Line, 0.0F, 2.0F, h.window});
        h.frame();
        EXPECT_FALSE(h.take<ScreenMoveCamera>().has_value());
        EXPECT_EQ(h.cursor(), gui::GuiCursor::Arrow) << "no icon: the GUI's own cursor";
        EXPECT_EQ(h.mode().override_mode(), MouseMode::Pan) << "Space still overrides";
        EXPECT_FLOAT_EQ(h.state().right.travel, 0.0F) << "the drag keeps its state";
        h.mask().pointer = false;
        // Under the override a right-drag would select, so Space goes up for the drag to pan
        // again.
        h.key(KeyCode::Space, false);
        h.move(CX + 30.0F, CY);
        h.frame();
        const auto move = h.take<ScreenMoveCamera>();
        ASSERT_TRUE(move.has_value());
        // Movement is measured from the last position the controller handled, CX, not from the
        // last event: in the outside case the pointer comes back from 800, yet the delta is 30 and
        // not -370. Had the late notches survived, their scroll of (0, 200) would have replaced
        // this pan.
        EXPECT_EQ(move->delta, (Vec2{30.0F, 0.0F})) << "the whole jump is movement; the old wheel is gone";
    }
}

TEST(MouseController, TheEndOfASelectionDragClearsTheSelectedAnnotation) {
    for (const MouseMode mode : {MouseMode::Select, MouseMode::Pan}) {
        SCOPED_TRACE(static_cast<int>(mode));
        // The modes swap the buttons' roles, so the selecting button has to follow the mode.
        const MouseButton selecting = mode == MouseMode::Select ? MouseButton::left() : MouseButton::right();
        MouseHarness h(mode);
        // Names the harness's only annotation. The drag below stays away from it, so it is the end
        // of the drag, not a click on something else, that clears it.
        h.document().selected_annotation = document::AnnotationAddress{testing::TEXT_PAGE, 0};
        h.move(CX, CY);
        h.frame();
        h.button(selecting, true);
        h.frame();
        h.move(CX + 10.0F, CY);
        h.frame();
        EXPECT_TRUE(h.document().selected_annotation.has_value()) << "kept while the drag goes on";
        h.button(selecting, false);
        h.frame();
        EXPECT_FALSE(h.document().selected_annotation.has_value());
        EXPECT_TRUE(h.document().highlights.selection.has_value()) << "the selected text stays";
    }
}

TEST(MouseController, RunsOnlyWhileADocumentExists) {
    MouseHarness h;
    (void)h.app.world().remove_resource<document::Document>();
    h.move(CX, CY);
    h.key(KeyCode::Space, true);
    h.wheel(0.0F, 1.0F);
    h.frame();
    // With a GUI-held pointer Space still overrides; without a Document even that part of the
    // controller does not run.
    EXPECT_EQ(h.mode().override_mode(), std::nullopt);
    EXPECT_FALSE(h.take<ScreenMoveCamera>().has_value());
}

TEST(MouseController, TheSelectionKeepsItsWorldAnchorWhenTheViewMoves) {
    MouseHarness h;
    h.move(352.0F, CY);  // glyph 0 at world x 252
    h.frame();
    h.button(MouseButton::left(), true);
    h.frame();
    // Pixel 352 now shows world x 292. An anchor stored as a pixel would therefore start the
    // selection at glyph 8 instead of glyph 0.
    h.transform().x += 40.0F;  // the view moved under the drag
    h.move(372.0F, CY);         // world x 312: glyph 12
    h.frame();
    ASSERT_TRUE(h.document().highlights.selection.has_value());
    EXPECT_EQ(h.document().highlights.selection->first_glyph, 0U);
    // The end is one past the last selected glyph, so glyph 12 gives 13.
    EXPECT_EQ(h.document().highlights.selection->end_glyph, 13U);
}

// Several passes may set an icon in one frame, so each case names the icon that must remain after
// the last of them.
TEST(MouseController, TheLastCursorIconOfTheFrameWins) {
    struct Case {
        MouseMode mode;
        float x;
        bool drag;
        gui::GuiCursor expected;
    };
    using enum gui::GuiCursor;
    const Case cases[] = {
        {MouseMode::Select, CX, false, TextInput},  // over text
        {MouseMode::Select, 600.0F, false, Arrow},  // empty page space
        {MouseMode::Select, 520.0F, false, Hand},   // over the link
        {MouseMode::Select, 270.0F, false, Hand},   // over the annotation: help, then the hand
        {MouseMode::Pan, 600.0F, false, Grab},
        {MouseMode::Pan, 520.0F, false, Hand},      // grab, then the link's hand
        {MouseMode::Pan, 520.0F, true, Grabbing},   // and the drag after the hover pass
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << static_cast<int>(c.mode) << " " << c.x << " " << c.drag);
        MouseHarness h(c.mode);
        // A drag starts 10 pixels to the left, at 510, which is still over the link; the link's
        // hand is therefore in play from press to move.
        h.move(c.drag ? c.x - 10.0F : c.x, CY);
        h.frame();
        if (c.drag) {
            h.button(MouseButton::left(), true);
            h.frame();
            h.move(c.x, CY);
        }
        // For the hover cases this is a second frame with the pointer at rest, so the icon has to
        // last without new movement.
        h.frame();
        EXPECT_EQ(h.cursor(), c.expected);
    }
}

}  // namespace
}  // namespace qx::core::input
