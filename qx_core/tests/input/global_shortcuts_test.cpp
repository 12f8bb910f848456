// The global keybindings over scripted frames with a controlled frame time: every row's command,
// the step, smooth and held triggers with their redraw requests, the accumulated pan, zoom and
// rotation, the page bindings, the document-only rows and the GUI's mask.

#include "shortcut_harness.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>

namespace qx::core::input {
namespace {

using settings::AppSettings;
using settings::ButtonKind;
using settings::Keybinding;
using settings::KeybindingButton;
using shell::KeyCode;
using shell::MouseButton;
using testing::ShortcutHarness;
using Names = std::vector<std::string>;

// Drives the keybindings through a ShortcutHarness: keys go down or come up, a frame of a chosen
// length runs, and the test compares the redraw requests that frame() returns and the commands
// that take_pending() hands over. Payloads are read before take_pending() empties the slots, so
// the order of those two calls matters. Held keys and untaken commands carry over between frames
// of one harness, which is why the tests release keys and take commands between cases. Page
// bindings send no command, so they are checked on the Document itself.
constexpr double DT = 1.0 / 64;  // a frame time exact in binary
// A smooth pan covers two steps a second: 2 * 300 / 64 = 9.375 in a frame of DT, which a float
// holds exactly, so pans can be compared with plain equality.
constexpr float SMOOTH_PAN = 2.0F * 300.0F / 64.0F;
// Radians in one degree. Expected angles are built in degrees and multiplied by this last, because
// another order of float operations could differ in the last bit and fail an exact comparison.
constexpr float DEGREE = 0.017453292F;

// Reads the waiting payload and leaves it in its slot, so take_pending() still reports the command
// afterwards. With nothing waiting the result is a default T, so a payload check alone does not
// prove that a command was sent; the list of names does.
template <class T>
T pending(ShortcutHarness& h) {
    const auto& value = h.action<T>().value;
    return value ? *value : T{};
}

// The setting is a member pointer, so a row presses whatever combination the harness settings hold
// for it and names no key of its own.
struct Row {
    Keybinding AppSettings::*setting;
    const char* command;  // empty: a page binding, which writes the Document
    bool held;            // acts from the second frame on, asking for a redraw in each
    std::function<void(ShortcutHarness&)> check = {};  // the payload, before the command is taken
};

// Signs follow the content, not the key's direction on the axis: left is positive x and up is
// positive y, so the left step gives (300, 0) and the down step (0, -300).
void pan(ShortcutHarness& h, float x, float y) {
    EXPECT_EQ(pending<ScreenMoveCamera>(h).delta, (Vec2{x, y}));
}

// With a document of five pages on page 2 and the default bindings, each row pressed alone sends
// its one command, with its payload.
TEST(GlobalKeybindings, EveryRowSendsItsCommand) {
    // Zoom grows as a power of time: 1.5 to the power 2/64 is about 1.01275 for one frame of DT,
    // and two such frames multiply to the factor of one frame twice as long.
    const float smooth_zoom = std::pow(1.5F, 2.0F * static_cast<float>(DT));
    // Smooth rows scale their step by 2/64, so the 30 degree rotation step becomes 0.9375 degrees.
    // Factors that come from std::pow are compared with EXPECT_FLOAT_EQ, which tolerates a few
    // units in the last place; the other payloads must match exactly.
    const std::vector<Row> rows = {
        {&AppSettings::kb_pick_document, "PickDocument", false},
        {&AppSettings::kb_reload_document, "LoadDocument", false},
        {&AppSettings::kb_prev_page, "", false, [](auto& h) { EXPECT_EQ(h.document().requested_page, 1u); }},
        {&AppSettings::kb_next_page, "", false, [](auto& h) { EXPECT_EQ(h.document().requested_page, 3u); }},
        {&AppSettings::kb_jump_backward, "JumpBackward", false},
        {&AppSettings::kb_jump_backward_secondary, "JumpBackward", false},
        {&AppSettings::kb_jump_forward, "JumpForward", false},
        {&AppSettings::kb_jump_forward_secondary, "JumpForward", false},
        {&AppSettings::kb_cycle_mouse_mode, "CycleMouseMode", false},
        {&AppSettings::kb_center_horizontally, "CenterHorizontally", true},
        {&AppSettings::kb_center_vertically, "CenterVertically", true},
        {&AppSettings::kb_pan_up_step, "ScreenMoveCamera", false, [](auto& h) { pan(h, 0, 300); }},
        {&AppSettings::kb_pan_down_step, "ScreenMoveCamera", false, [](auto& h) { pan(h, 0, -300); }},
        {&AppSettings::kb_pan_left_step, "ScreenMoveCamera", false, [](auto& h) { pan(h, 300, 0); }},
        {&AppSettings::kb_pan_right_step, "ScreenMoveCamera", false, [](auto& h) { pan(h, -300, 0); }},
        {&AppSettings::kb_pan_up_smooth, "ScreenMoveCamera", true, [](auto& h) { pan(h, 0, SMOOTH_PAN); }},
        {&AppSettings::kb_pan_down_smooth, "ScreenMoveCamera", true, [](auto& h) { pan(h, 0, -SMOOTH_PAN); }},
        {&AppSettings::kb_pan_left_smooth, "ScreenMoveCamera", true, [](auto& h) { pan(h, SMOOTH_PAN, 0); }},
        {&AppSettings::kb_pan_right_smooth, "ScreenMoveCamera", true, [](auto& h) { pan(h, -SMOOTH_PAN, 0); }},
        {&AppSettings::kb_fit_page, "FitPage", false},
        {&AppSettings::kb_fill_page, "FillPage", false},
        {&AppSettings::kb_set_zoom_100, "SetCameraZoom", false, [](auto& h) { EXPECT_EQ(pending<SetCameraZoom>(h).zoom, 1.0F); }},
        {&AppSettings::kb_zoom_out_step, "ZoomCamera", false, [](auto& h) { EXPECT_EQ(pending<ZoomCamera>(h).factor, 1.0F / 1.5F); }},
        {&AppSettings::kb_zoom_in_step, "ZoomCamera", false, [](auto& h) { EXPECT_EQ(pending<ZoomCamera>(h).factor, 1.5F); }},
        {&AppSettings::kb_zoom_out_smooth, "ZoomCamera", true,
         [](auto& h) { EXPECT_FLOAT_EQ(pending<ZoomCamera>(h).factor, std::pow(1.0F / 1.5F, 2.0F / 64.0F)); }},
        {&AppSettings::kb_zoom_in_smooth, "ZoomCamera", true,
         [=](auto& h) { EXPECT_FLOAT_EQ(pending<ZoomCamera>(h).factor, smooth_zoom); }},
        {&AppSettings::kb_set_rotation_0, "SetCameraRotation", false, [](auto& h) { EXPECT_EQ(pending<SetCameraRotation>(h).angle, 0.0F); }},
        {&AppSettings::kb_set_rotation_90, "SetCameraRotation", false, [](auto& h) { EXPECT_EQ(pending<SetCameraRotation>(h).angle, 1.5707964F); }},
        {&AppSettings::kb_set_rotation_180, "SetCameraRotation", false, [](auto& h) { EXPECT_EQ(pending<SetCameraRotation>(h).angle, 3.1415927F); }},
        {&AppSettings::kb_set_rotation_270, "SetCameraRotation", false, [](auto& h) { EXPECT_EQ(pending<SetCameraRotation>(h).angle, 4.712389F); }},
        {&AppSettings::kb_rotate_left_step, "RotateCamera", false, [](auto& h) { EXPECT_EQ(pending<RotateCamera>(h).angle, -30.0F * DEGREE); }},
        {&AppSettings::kb_rotate_right_step, "RotateCamera", false, [](auto& h) { EXPECT_EQ(pending<RotateCamera>(h).angle, 30.0F * DEGREE); }},
        {&AppSettings::kb_rotate_left_smooth, "RotateCamera", true,
         [](auto& h) { EXPECT_EQ(pending<RotateCamera>(h).angle, -(2.0F / 64.0F * 30.0F) * DEGREE); }},
        {&AppSettings::kb_rotate_right_smooth, "RotateCamera", true,
         [](auto& h) { EXPECT_EQ(pending<RotateCamera>(h).angle, (2.0F / 64.0F * 30.0F) * DEGREE); }},
        {&AppSettings::kb_toggle_annotations_visibility, "ToggleAnnotationsVisibility", false},
        {&AppSettings::kb_select_all_text, "SelectAllText", false},
        {&AppSettings::kb_copy_selected_text, "CopySelectedText", false},
        {&AppSettings::kb_copy_raw_selected_text, "CopyRawSelectedText", false},
        {&AppSettings::kb_toggle_fullscreen, "ToggleFullscreen", false},
    };
    // A row dropped from the table would otherwise go unnoticed, since the loop only checks what
    // is listed.
    ASSERT_EQ(rows.size(), 39u);
    // One harness serves all rows, so each pass of the loop has to leave no key down and no
    // command waiting for the next.
    ShortcutHarness h;
    for (const Row& row : rows) {
        const Keybinding& binding = h.settings().*row.setting;
        SCOPED_TRACE(row.command[0] == '\0' ? "page" : row.command);
        // Opened again for each row, so that both page rows count from page 2 and request 1 and 3,
        // whatever an earlier row asked for.
        h.open_document(5, 2);
        h.press(binding);
        if (row.held) {
            // A held trigger has no elapsed time to act on in the frame of its press; the redraw
            // request is what brings the second frame.
            EXPECT_EQ(h.frame(), 1) << "the frame of the press asks for the next";
            EXPECT_EQ(h.take_pending(), Names{});
            EXPECT_EQ(h.frame(DT), 1);
        } else {
            // A step row acts in the frame of the press and needs no further frame, hence zero
            // redraw requests.
            EXPECT_EQ(h.frame(DT), 0);
        }
        if (row.check) row.check(h);
        // Looked at for every row. Rows that send no rotation pass through the default
        // RotateCamera that pending returns.
        EXPECT_FALSE(pending<RotateCamera>(h).step.has_value());
        // The whole list is compared, so a row that also set off another binding's command fails
        // here.
        EXPECT_EQ(h.take_pending(), row.command[0] == '\0' ? Names{} : Names{row.command});
        h.release_all();
        // After the release a held row must stop asking for redraws, or an idle window would go on
        // drawing.
        EXPECT_EQ(h.frame(), 0);
        EXPECT_EQ(h.take_pending(), Names{});
    }
}

// Each step lists the keys going down, coming up and repeating before a frame of `seconds`, and
// what the frame sends: its redraw requests and the pending commands.
struct Step {
    // Keys stay down across steps until a later step lists them in up, so an empty step means the
    // same keys are still held.
    std::vector<KeyCode> down;
    std::vector<KeyCode> up = {};
    std::vector<KeyCode> repeat = {};
    double seconds = DT;
    // Counts requests, not frames: two smooth bindings held together make it 2.
    int redraws = 0;
    Names sent = {};
    std::function<void(ShortcutHarness&)> check = {};
};

// Plays the steps in order on one harness. The scope trace counts frames from 1, so a failure
// names the step in the list.
void run(ShortcutHarness& h, const std::vector<Step>& steps) {
    int at = 0;
    for (const Step& step : steps) {
        SCOPED_TRACE("frame " + std::to_string(++at));
        // Presses are fed in before releases and repeats. A step that swaps one key for another
        // therefore has both down for a moment, but the frame runs only once all of them are
        // applied.
        for (KeyCode key : step.down) h.down(key);
        for (KeyCode key : step.up) h.up(key);
        for (KeyCode key : step.repeat) h.repeat(key);
        EXPECT_EQ(h.frame(step.seconds), step.redraws);
        // Must come before take_pending(), which would leave pending with nothing but default
        // payloads.
        if (step.check) step.check(h);
        EXPECT_EQ(h.take_pending(), step.sent);
    }
}

TEST(GlobalKeybindings, SmoothPanActsFromTheSecondFrameWithTheFrameTime) {
    ShortcutHarness h;
    // The second frame lasts 2 * DT and pans 18.75, twice the 9.375 of a DT frame. The key repeat
    // in the third changes nothing. ArrowUp, pressed in the fourth, adds its redraw request at
    // once but its movement only in the fifth.
    run(h, {{{KeyCode::ArrowLeft}, {}, {}, DT, 1},
            {{}, {}, {}, 2 * DT, 1, {"ScreenMoveCamera"}, [](auto& h) { pan(h, 2 * SMOOTH_PAN, 0); }},
            {{}, {}, {KeyCode::ArrowLeft}, DT, 1, {"ScreenMoveCamera"}, [](auto& h) { pan(h, SMOOTH_PAN, 0); }},
            {{KeyCode::ArrowUp}, {}, {}, DT, 2, {"ScreenMoveCamera"}, [](auto& h) { pan(h, SMOOTH_PAN, 0); }},
            {{}, {}, {}, DT, 2, {"ScreenMoveCamera"}, [](auto& h) { pan(h, SMOOTH_PAN, SMOOTH_PAN); }},
            {{}, {KeyCode::ArrowLeft, KeyCode::ArrowUp}, {}, DT, 0}});
}

// Only the frames with a press or a repeat send a pan, and frame time plays no part in its size.
// Two repeats within one frame still give a single step of 300.
TEST(GlobalKeybindings, StepPanFiresAtThePressAndAtEachRepeat) {
    ShortcutHarness h;
    auto left = [](auto& h) { pan(h, 300, 0); };
    run(h, {{{KeyCode::ControlLeft, KeyCode::ArrowLeft}, {}, {}, DT, 0, {"ScreenMoveCamera"}, left},
            {{}, {}, {}, DT, 0},
            {{}, {}, {KeyCode::ArrowLeft}, DT, 0, {"ScreenMoveCamera"}, left},
            {{}, {}, {}, DT, 0},
            {{}, {}, {KeyCode::ArrowLeft, KeyCode::ArrowLeft}, DT, 0, {"ScreenMoveCamera"}, left},
            // Ctrl+ArrowUp is not ArrowUp: the smooth pan stays quiet while Ctrl is held.
            {{KeyCode::ArrowUp}, {}, {}, DT, 0, {"ScreenMoveCamera"}, [](auto& h) { pan(h, 0, 300); }},
            {{}, {}, {}, DT, 0},
            // Opposite steps of one frame cancel: nothing is sent.
            {{KeyCode::ArrowDown}, {}, {KeyCode::ArrowUp}, DT, 0},
            // Ctrl comes up: the smooth pans of the keys pressed before act at once, up and down
            // cancelling.
            {{}, {KeyCode::ControlLeft}, {}, DT, 3, {"ScreenMoveCamera"}, [](auto& h) { pan(h, SMOOTH_PAN, 0); }}});
}

// By default steps and smooth triggers of a group differ by Ctrl, which rules out firing both with
// one set of modifiers. Rebinding the steps to plain letters lets them meet in one frame.
TEST(GlobalKeybindings, StepAndSmoothOfOneGroupAddUpIntoOneCommand) {
    ShortcutHarness h;
    h.settings().kb_pan_left_step = Keybinding{.button = KeybindingButton::key(ButtonKind::KeyQ)};
    h.settings().kb_zoom_out_step = Keybinding{.button = KeybindingButton::key(ButtonKind::KeyW)};
    h.settings().kb_rotate_right_step = Keybinding{.button = KeybindingButton::key(ButtonKind::KeyE)};
    // A step out times a smooth zoom in: 0.66667 * 1.01275 is about 0.67517. Zoom combines by
    // multiplying, while pans and angles add.
    const float zoom = (1.0F / 1.5F) * std::pow(1.5F, 2.0F / 64.0F);
    // The three requests in each frame come from the held smooth keys; the letter steps of the
    // second frame add none.
    run(h, {{{KeyCode::ArrowLeft, KeyCode::Equal, KeyCode::BracketLeft}, {}, {}, DT, 3},
            {{KeyCode::KeyQ, KeyCode::KeyW, KeyCode::KeyE}, {}, {}, DT, 3, {"ScreenMoveCamera", "ZoomCamera", "RotateCamera"},
             [=](auto& h) {
                 // 300 from the step plus 9.375 from the smooth pan, 309.375 in one command.
                 pan(h, 300 + SMOOTH_PAN, 0);
                 EXPECT_FLOAT_EQ(pending<ZoomCamera>(h).factor, zoom);
                 // The right step of 30 degrees less the smooth left turn of 0.9375 leaves 29.0625
                 // degrees.
                 EXPECT_EQ(pending<RotateCamera>(h).angle, (30.0F - 2.0F / 64.0F * 30.0F) * DEGREE);
             }}});
}

TEST(GlobalKeybindings, ZoomFactorsMultiplyOverTheHeldFrames) {
    ShortcutHarness h;
    run(h, {{{KeyCode::ControlLeft, KeyCode::Minus}, {}, {}, DT, 0, {"ZoomCamera"},
             [](auto& h) { EXPECT_EQ(pending<ZoomCamera>(h).factor, 1.0F / 1.5F); }},
            {{}, {KeyCode::ControlLeft, KeyCode::Minus}, {}, DT, 0}});
    // Gathers the factors of all acting frames, to be compared with one power over the total time.
    float product = 1.0F;
    h.down(KeyCode::Minus);
    // The frame of the press sends nothing, so its time stays out of the total.
    EXPECT_EQ(h.frame(DT), 1);
    EXPECT_EQ(h.take_pending(), Names{});
    double total = 0;
    // Uneven frame lengths show that the result depends on the time held and not on how it is cut
    // up: 0.1625 seconds in all, so 1.5 to the power -0.325, about 0.8765.
    for (double seconds : {DT, 2 * DT, 0.1, DT}) {
        EXPECT_EQ(h.frame(seconds), 1);
        product *= pending<ZoomCamera>(h).factor;
        EXPECT_EQ(h.take_pending(), Names{"ZoomCamera"});
        total += seconds;
    }
    // The tolerance absorbs the rounding of four float factors multiplied together.
    EXPECT_NEAR(product, std::pow(1.0 / 1.5, 2.0 * total), 1e-6);

    // A step that is not a number still sends its factor.
    h.up(KeyCode::Minus);
    // Lets the release of Minus take effect before Ctrl goes down, so that no zoom out mixes with
    // the step in.
    h.frame();
    h.settings().keybindings_zoom_step = std::numeric_limits<float>::quiet_NaN();
    h.down(KeyCode::ControlLeft);
    h.down(KeyCode::Equal);
    h.frame();
    // NaN compares unequal even to itself, so EXPECT_EQ could not check this.
    EXPECT_TRUE(std::isnan(pending<ZoomCamera>(h).factor));
}

TEST(GlobalKeybindings, HeldCenteringRepeatsEveryFrameAfterThePressAndAShortPressDoesNothing) {
    ShortcutHarness h;
    // Ctrl goes down a frame early and stays down to the end, so Digit3 alone starts and stops the
    // combination.
    h.down(KeyCode::ControlLeft);
    h.frame();
    run(h, {{{KeyCode::Digit3}, {}, {}, DT, 1},
            {{}, {}, {}, DT, 1, {"CenterHorizontally"}},
            {{}, {}, {}, DT, 1, {"CenterHorizontally"}},
            {{}, {KeyCode::Digit3}, {}, DT, 0}});
    // Pressed and released before the frame runs: the key is no longer held when the frame looks,
    // so there is neither a command nor a redraw request.
    h.down(KeyCode::Digit3);
    h.up(KeyCode::Digit3);
    EXPECT_EQ(h.frame(), 0);
    EXPECT_EQ(h.take_pending(), Names{});
}

// Alt rules out the plain ArrowLeft smooth pan, which the zero redraw counts confirm. The jump
// fires at the press and again at the repeat.
TEST(GlobalKeybindings, AltArrowLeftJumpsBackOnly) {
    ShortcutHarness h;
    h.open_document(3);
    run(h, {{{KeyCode::AltLeft, KeyCode::ArrowLeft}, {}, {}, DT, 0, {"JumpBackward"}},
            {{}, {}, {}, DT, 0},
            {{}, {}, {KeyCode::ArrowLeft}, DT, 0, {"JumpBackward"}}});
}

TEST(GlobalKeybindings, PageBindingsStayInsideTheDocumentAndDocumentRowsNeedOne) {
    struct Case {
        const char* name;
        std::uint64_t pages;
        std::uint64_t current;
        KeyCode key;
        // Empty when there is no page to ask for.
        std::optional<std::uint64_t> requested;
    };
    // Targets are kept within 0 and pages - 1. PageUp from page 9 of 4 gives 3, the last page, and
    // not 8; without pages there is no valid index, so nothing is requested.
    const Case cases[] = {
        {"PageUp on the first page", 4, 0, KeyCode::PageUp, 0},
        {"PageDown on the last page", 4, 3, KeyCode::PageDown, 3},
        {"PageUp past the end", 4, 9, KeyCode::PageUp, 3},
        {"PageDown with no pages", 0, 0, KeyCode::PageDown, std::nullopt},
    };
    // Carries the change flag out of the frame, where the test can read it once the frame is over.
    struct DocumentChanged {
        bool value = false;
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ShortcutHarness h;
        h.app.init_resource<DocumentChanged>();
        // Copies the flag in every frame, so a true from one frame is overwritten by the next.
        h.app.add_systems(engine::PostUpdate{}, [](engine::Res<document::Document> doc, engine::ResMut<DocumentChanged> changed) {
            changed->value = doc.is_changed();
        });
        auto changed = [&] { return h.app.world().resource<DocumentChanged>().value; };
        h.open_document(c.pages, c.current);
        // Opening the document is itself a change. Two frames let that flag go down, so a true
        // after the key press can only come from the key.
        h.frame();
        h.frame();
        EXPECT_FALSE(changed());
        h.down(c.key);
        h.frame();
        EXPECT_TRUE(changed()) << "flagged also when no page is requested";
        EXPECT_EQ(h.app.world().resource<document::Document>().requested_page, c.requested);
        EXPECT_EQ(h.take_pending(), Names{});
    }

    ShortcutHarness h;
    // The path is set to a recognisable value because the reload command has to carry the path of
    // the open document.
    h.open_document(2, 0, "/tmp/the open one.pdf");
    h.down(KeyCode::F5);
    h.frame();
    EXPECT_EQ(pending<loading::LoadDocument>(h).path, "/tmp/the open one.pdf");
    EXPECT_EQ(h.take_pending(), Names{"LoadDocument"});
    h.release_all();
    h.frame();

    // Without a document only the other rows act.
    (void)h.app.world().remove_resource<document::Document>();
    // These bindings need a document. Nothing is taken after this frame, so a command sent by
    // mistake would stay waiting and break the empty list expected by the first step of the run
    // below.
    for (KeyCode key : {KeyCode::PageUp, KeyCode::PageDown, KeyCode::F5}) h.down(key);
    h.down(MouseButton::back());
    h.down(MouseButton::forward());
    h.frame();
    h.release_all();
    h.frame();
    // Both Alt+Arrow jumps stay silent. Ctrl+O then fires in the same harness, which shows that
    // the keybindings still run without a document.
    run(h, {{{KeyCode::AltLeft, KeyCode::ArrowLeft}, {}, {}, DT, 0},
            {{KeyCode::ArrowRight}, {KeyCode::ArrowLeft}, {}, DT, 0},
            {{KeyCode::ControlLeft, KeyCode::KeyO}, {KeyCode::AltLeft, KeyCode::ArrowRight}, {}, DT, 0, {"PickDocument"}}});
}

TEST(GlobalKeybindings, SharedCombinationsFireTogether) {
    ShortcutHarness h;
    // Two settings now share F11. Neither takes the key from the other, so both commands go out in
    // one frame.
    h.settings().kb_fit_page = h.settings().kb_toggle_fullscreen;
    h.down(KeyCode::F11);
    h.frame();
    EXPECT_EQ(h.take_pending(), (Names{"FitPage", "ToggleFullscreen"}));
}

// While a GUI text field has the keyboard, no row fires and no frame is asked for.
TEST(GlobalKeybindings, EverythingTakenMasksEveryRow) {
    ShortcutHarness h;
    h.open_document(5, 2);
    h.mask().key_mode = gui::EverythingTaken{};
    int rows = 0;
    // Visits settings of every type; the constexpr test keeps the Keybinding fields, so a binding
    // added later is covered without a change to this loop.
    settings::for_each_setting(h.settings(), [&](std::string_view key, const auto& field) {
        if constexpr (std::is_same_v<std::remove_cvref_t<decltype(field)>, Keybinding>) {
            SCOPED_TRACE(key);
            ++rows;
            h.press(field);
            EXPECT_EQ(h.frame(), 0);
            // The second frame matters for held bindings, which would not send anything in the
            // first even without the mask.
            EXPECT_EQ(h.frame(), 0);
            EXPECT_EQ(h.take_pending(), Names{});
            h.release_all();
            h.frame();
        }
    });
    // Fails if the visitor stops reaching bindings, in which case the loop would pass without
    // checking anything. The number has to follow the count of Keybinding settings, ten more than
    // the rows of the table above.
    EXPECT_EQ(rows, 49);
    // Page bindings leave no command behind, so the empty lists above say nothing about them.
    EXPECT_FALSE(h.document().requested_page.has_value());
}

}  // namespace
}  // namespace qx::core::input
