// Key combinations tested against the frame's input through the framework's input plugin: the
// GUI's mask, the exact-modifier rule and the three triggers over a press and a repeat, plus a
// press shorter than a frame and focus loss.

#include "shortcut_harness.hpp"

#include <gtest/gtest.h>

#include <array>
#include <optional>
#include <variant>

namespace qx::core::input {
namespace {

using settings::ButtonKind;
using settings::Keybinding;
using settings::KeybindingButton;
using shell::KeyCode;
using shell::MouseButton;
using testing::ShortcutHarness;

// Checks each combination in two ways. The table test goes through KeybindingFrame::fires, which
// applies the GUI's mask, the modifier rule and the trigger together; the second test calls the
// three trigger functions directly and so sees just the button sets. Input is queued on the
// harness and becomes visible when frame() runs, so what is queued between two frames counts as
// one frame's input. Bindings and masks are built by small helpers and shared as constants.
Keybinding bind(KeybindingButton button, bool control = false, bool alt = false, bool shift = false, bool cmd = false) {
    return {control, alt, shift, cmd, button};
}
KeybindingButton k(ButtonKind kind) { return KeybindingButton::key(kind); }

// The consumed list is filled whatever the mode, so a case can pair a leftover consumed key with a
// mode that ignores it.
ui::GuiInputMask mask_of(gui::GuiKeyMode mode, std::vector<KeybindingButton> consumed = {}) {
    ui::GuiInputMask mask;
    mask.key_mode = mode;
    mask.consumed = std::move(consumed);
    return mask;
}

// The flags run control, alt, shift, cmd, so true, false, true means Ctrl+Shift.
const Keybinding CTRL_SHIFT_C = bind(k(ButtonKind::KeyC), true, false, true);
const Keybinding CTRL_C = bind(k(ButtonKind::KeyC), true);
// No flags does not mean any modifiers: this binding asks that none is held.
const Keybinding C = bind(k(ButtonKind::KeyC));
const Keybinding CTRL_O = bind(k(ButtonKind::KeyO), true);
const Keybinding CTRL_ALT_O = bind(k(ButtonKind::KeyO), true, true);
const Keybinding O = bind(k(ButtonKind::KeyO));
const Keybinding ESCAPE = bind(k(ButtonKind::Escape));
const Keybinding SHIFT_ESCAPE = bind(k(ButtonKind::Escape), false, false, true);
const Keybinding MIDDLE = bind(k(ButtonKind::MouseMiddle));
// Buttons without a name of their own are told apart by number, so 5 must not match 6.
const Keybinding OTHER5 = bind(KeybindingButton::mouse_other(5));

using Trigger = std::variant<KeyCode, MouseButton>;

// A case describes the input of two frames and a single verdict. What each trigger says in each
// frame is derived from that verdict in the loop.
struct Case {
    const char* name;
    ui::GuiInputMask mask;
    // They go down before the trigger but within the same frame, and stay down through the second.
    std::vector<KeyCode> modifiers;  // held from the first frame on
    Trigger trigger;                 // pressed in the first frame, repeated (keys) in the second
    Keybinding binding;
    // False covers a masked binding, a wrong set of modifiers and a wrong button alike; the case
    // name tells which.
    bool matches;  // passes the mask and the modifier rule
};

// The triggers over two frames: the press, then a key repeat (a mouse button only stays down).
// A binding that passes the mask and the modifier rule fires as its trigger says; any other never.
TEST(KeyCombination, MaskModeHeldModifiersAndTriggerDecide) {
    const gui::GuiKeyMode nothing = gui::NothingTaken{};
    const gui::GuiKeyMode everything = gui::EverythingTaken{};
    // No class is set, so this mode by itself masks nothing and leaves the decision to the
    // consumed list.
    const gui::GuiKeyMode classes_clear = gui::KeyClassesTaken{};
    const gui::GuiKeyMode control_class = gui::KeyClassesTaken{.control = true};
    const std::vector<KeybindingButton> escape = {k(ButtonKind::Escape)};
    const std::vector<KeyCode> ctrl_shift = {KeyCode::ControlLeft, KeyCode::ShiftLeft};
    // The held modifier classes must equal the binding's: left and right keys are one class, and
    // one class too many fails like one too few. A consumed key masks its button under any
    // modifiers, yet only in a mode that looks at the list. The control class masks Ctrl+O but not
    // Ctrl+Alt+O, whose Alt is not taken.
    const std::vector<Case> cases = {
        {"Ctrl+Shift held: Ctrl+Shift+C fires", mask_of(nothing), ctrl_shift, KeyCode::KeyC, CTRL_SHIFT_C, true},
        {"Ctrl+Shift held: Ctrl+C does not", mask_of(nothing), ctrl_shift, KeyCode::KeyC, CTRL_C, false},
        {"Ctrl held: Ctrl+C fires", mask_of(nothing), {KeyCode::ControlLeft}, KeyCode::KeyC, CTRL_C, true},
        {"Ctrl held: Ctrl+Shift+C does not", mask_of(nothing), {KeyCode::ControlLeft}, KeyCode::KeyC, CTRL_SHIFT_C, false},
        {"right Control is control", mask_of(nothing), {KeyCode::ControlRight}, KeyCode::KeyC, CTRL_C, true},
        {"both Controls count once", mask_of(nothing), {KeyCode::ControlLeft, KeyCode::ControlRight}, KeyCode::KeyC, CTRL_C, true},
        {"right Shift is shift", mask_of(nothing), {KeyCode::ControlRight, KeyCode::ShiftRight}, KeyCode::KeyC, CTRL_SHIFT_C, true},
        {"Super is the command class", mask_of(nothing), {KeyCode::SuperRight}, KeyCode::KeyC, bind(k(ButtonKind::KeyC), false, false, false, true), true},
        {"Super extra fails Ctrl+C", mask_of(nothing), {KeyCode::ControlLeft, KeyCode::SuperLeft}, KeyCode::KeyC, CTRL_C, false},
        {"middle button with Shift held", mask_of(nothing), {KeyCode::ShiftLeft}, MouseButton::middle(), MIDDLE, false},
        {"middle button alone", mask_of(nothing), {}, MouseButton::middle(), MIDDLE, true},
        {"nothing held: Ctrl+C never", mask_of(nothing), {}, KeyCode::KeyC, CTRL_C, false},
        {"nothing held: Alt+O never", mask_of(nothing), {}, KeyCode::KeyO, CTRL_ALT_O, false},
        {"nothing held: plain C on its button", mask_of(nothing), {}, KeyCode::KeyC, C, true},
        {"another key is not the binding's", mask_of(nothing), {}, KeyCode::KeyO, C, false},
        {"everything taken masks a plain key", mask_of(everything), {}, KeyCode::KeyC, C, false},
        {"everything taken masks a combination", mask_of(everything), {KeyCode::ControlLeft}, KeyCode::KeyO, CTRL_O, false},
        {"consumed Escape masks Escape", mask_of(classes_clear, escape), {}, KeyCode::Escape, ESCAPE, false},
        {"consumed Escape masks Shift+Escape", mask_of(classes_clear, escape), {KeyCode::ShiftLeft}, KeyCode::Escape, SHIFT_ESCAPE, false},
        {"consumed Escape leaves O", mask_of(classes_clear, escape), {}, KeyCode::KeyO, O, true},
        {"control class masks Ctrl+O", mask_of(control_class), {KeyCode::ControlLeft}, KeyCode::KeyO, CTRL_O, false},
        {"control class leaves Ctrl+Alt+O", mask_of(control_class), {KeyCode::ControlLeft, KeyCode::AltLeft}, KeyCode::KeyO, CTRL_ALT_O, true},
        {"control class leaves a plain key", mask_of(control_class), {}, KeyCode::KeyO, O, true},
        {"nothing taken with a consumed Escape left", mask_of(nothing, escape), {}, KeyCode::Escape, ESCAPE, true},
        {"other button 5 on button 5", mask_of(nothing), {}, MouseButton::other(5), OTHER5, true},
        {"other button 5 on button 6", mask_of(nothing), {}, MouseButton::other(6), OTHER5, false},
        {"other button 5 on the middle button", mask_of(nothing), {}, MouseButton::middle(), OTHER5, false},
        {"a native code never matches an unnamed key", mask_of(nothing), {}, KeyCode::Unidentified,
         bind(KeybindingButton::unidentified({settings::NativeKeyKind::Windows, 0x5b})), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new harness for each case, so held modifiers and button states cannot leak into the
        // next.
        ShortcutHarness h;
        h.mask() = c.mask;
        for (KeyCode m : c.modifiers) h.down(m);
        // The overload of down follows from the type in the variant, a key or a mouse button.
        std::visit([&](auto trigger) { h.down(trigger); }, c.trigger);
        h.frame();
        // Taken once and asked again after the second frame. The answers for JustPressed change
        // between the two, so the object reads the live button sets and does not keep a copy of
        // the first frame.
        const KeybindingFrame frame = keybinding_frame(h.app.world());
        // In the frame of the press all three triggers agree, so a matching binding fires with
        // each and any other with none.
        EXPECT_EQ(frame.fires(c.binding, KeybindingTrigger::JustPressed), c.matches);
        EXPECT_EQ(frame.fires(c.binding, KeybindingTrigger::PressEvent), c.matches);
        EXPECT_EQ(frame.fires(c.binding, KeybindingTrigger::Held), c.matches);

        const bool key = std::holds_alternative<KeyCode>(c.trigger);
        // Repeats exist for keys only. A mouse button just stays down, which is why the press
        // event expected below also depends on the trigger being a key.
        if (key) h.repeat(std::get<KeyCode>(c.trigger));
        h.frame();
        EXPECT_FALSE(frame.fires(c.binding, KeybindingTrigger::JustPressed)) << "the second frame";
        // For Ctrl+C with a repeat this is true, for the middle button false, although both are
        // still held.
        EXPECT_EQ(frame.fires(c.binding, KeybindingTrigger::PressEvent), c.matches && key) << "the second frame";
        EXPECT_EQ(frame.fires(c.binding, KeybindingTrigger::Held), c.matches) << "the second frame";
    }
}

// The sets of one key over frames: pressed and released inside one frame, repeated, let go by
// focus loss. Each row: just pressed, press event, held.
TEST(KeyCombination, PressesShorterThanAFrameRepeatsAndFocusLoss) {
    ShortcutHarness h;
    // These functions take the button sets alone, without the mask or the modifiers held, so the
    // results here speak about the button and nothing else.
    auto triggers = [&](const Keybinding& b) {
        return std::array{keybinding_just_pressed(b, h.keys(), h.mouse()), keybinding_press_event(b, h.keys(), h.mouse()),
                          keybinding_held(b, h.keys(), h.mouse())};
    };
    using Sets = std::array<bool, 3>;
    // Both events arrive before the frame. The press must still be seen, or a quick tap during a
    // slow frame would be lost; held is false because the key is up by the time the frame looks.
    h.down(KeyCode::KeyC);
    h.up(KeyCode::KeyC);
    h.down(MouseButton::middle());
    h.up(MouseButton::middle());
    h.frame();
    EXPECT_EQ(triggers(C), (Sets{true, true, false})) << "press and release between frames";
    EXPECT_EQ(triggers(MIDDLE), (Sets{true, true, false}));
    h.frame();
    // Fresh presses and press events last one frame, and nothing was held to outlive them.
    EXPECT_EQ(triggers(C), (Sets{false, false, false}));

    h.down(KeyCode::KeyC);
    h.frame();
    // A press kept down sets all three at once, unlike the tap above.
    EXPECT_EQ(triggers(C), (Sets{true, true, true}));
    h.repeat(KeyCode::KeyC);
    h.repeat(KeyCode::KeyC);  // two repeats in one frame: one press event
    h.frame();
    EXPECT_EQ(triggers(C), (Sets{false, true, true})) << "a repeat adds a press event only";
    h.frame();
    EXPECT_EQ(triggers(C), (Sets{false, false, true})) << "held without a repeat";

    // Focus loss lets go of C and of Ctrl: a press after it is a fresh press without Ctrl.
    h.down(KeyCode::ControlLeft);
    // Ctrl joins C, which is still down from before, so both are held when the focus goes.
    h.frame();
    // No key-up events are queued for the two keys; losing the focus has to release them.
    // Otherwise a key let go in another window would stay held here.
    h.focus_lost();
    h.frame();
    EXPECT_EQ(triggers(C), (Sets{false, false, false}));
    // The loss counts as a real release, so code that waits for the key to come up is told.
    EXPECT_TRUE(h.keys().just_released(KeyCode::KeyC));
    h.down(KeyCode::KeyC);
    h.frame();
    // Here the modifiers matter, so the check goes through fires. Plain C firing and Ctrl+C
    // staying quiet together show that Ctrl is no longer counted as held.
    const KeybindingFrame frame = keybinding_frame(h.app.world());
    EXPECT_TRUE(frame.fires(C, KeybindingTrigger::JustPressed));
    EXPECT_FALSE(frame.fires(CTRL_C, KeybindingTrigger::JustPressed));
}

}  // namespace
}  // namespace qx::core::input
