// Key combinations against the GUI's input mask and the frame's button sets.

#include "input/keybinding_matching.hpp"
#include "utils/action.hpp"

#include <gtest/gtest.h>

namespace qx::core::input {
namespace {

using gui::EverythingTaken;
using gui::KeyClassesTaken;
using gui::NothingTaken;
using settings::ButtonKind;
using settings::Keybinding;
using settings::KeybindingButton;

// Calls the matching functions directly on masks and button sets built by hand, with no frames or
// window: first whether the mask blocks a binding, then which framework input a binding's button
// stands for, then whether that input was freshly pressed. The three are separate steps, and none
// of the later ones looks at the mask. The last test covers the Action slot, which holds a sent
// value until something takes it.
Keybinding bind(bool control, bool alt, bool shift, bool mac_cmd, ButtonKind button) {
    return {control, alt, shift, mac_cmd, KeybindingButton::key(button)};
}

TEST(KeybindingMasked, ModeClassesAndConsumedKeysDecide) {
    // An empty set of classes, so whatever this mask blocks is due to the consumed key.
    ui::GuiInputMask escape_consumed;
    escape_consumed.key_mode = KeyClassesTaken{};
    escape_consumed.consumed = {KeybindingButton::key(ButtonKind::Escape)};
    ui::GuiInputMask control_only;
    control_only.key_mode = KeyClassesTaken{.control = true};
    ui::GuiInputMask plain_only;
    plain_only.key_mode = KeyClassesTaken{.plain = true};
    ui::GuiInputMask alt_shift;
    // Two classes at once, to tell a binding whose modifiers are all taken from one that is taken
    // only in part.
    alt_shift.key_mode = KeyClassesTaken{.alt = true, .shift = true};
    ui::GuiInputMask command_only;
    command_only.key_mode = KeyClassesTaken{.command = true};
    ui::GuiInputMask nothing_with_leftovers;
    nothing_with_leftovers.key_mode = NothingTaken{};
    // The same consumed key as above under a mode that takes nothing, so the mode has to win over
    // the list.
    nothing_with_leftovers.consumed = {KeybindingButton::key(ButtonKind::Escape)};
    ui::GuiInputMask everything;
    everything.key_mode = EverythingTaken{};

    struct Case {
        const char* name;
        // A reference to one of the masks above, which live until the end of the test and so
        // outlast the table.
        const ui::GuiInputMask& mask;
        Keybinding binding;
        bool masked;
    };
    // With classes, a binding is masked when every modifier it has is in a taken class: Alt+Shift
    // is, Alt+Cmd is not, because command is left free. The plain class speaks for bindings
    // without modifiers, so Shift+A passes it. A consumed key needs no class and ignores
    // modifiers.
    const Case cases[] = {
        {"nothing taken never masks, whatever is left consumed", nothing_with_leftovers,
         bind(false, false, false, false, ButtonKind::Escape), false},
        {"everything taken masks plain keys", everything, bind(false, false, false, false, ButtonKind::KeyA), true},
        {"everything taken masks combinations", everything, bind(true, true, true, true, ButtonKind::KeyO), true},
        {"consumed Escape masks plain Escape", escape_consumed, bind(false, false, false, false, ButtonKind::Escape), true},
        {"consumed Escape masks Shift+Escape", escape_consumed, bind(false, false, true, false, ButtonKind::Escape), true},
        {"consumed Escape leaves F11", escape_consumed, bind(false, false, false, false, ButtonKind::F11), false},
        {"control class masks Ctrl+O", control_only, bind(true, false, false, false, ButtonKind::KeyO), true},
        {"control class leaves Ctrl+Alt+O", control_only, bind(true, true, false, false, ButtonKind::KeyO), false},
        {"control class leaves a plain key", control_only, bind(false, false, false, false, ButtonKind::KeyO), false},
        {"plain class masks a plain key", plain_only, bind(false, false, false, false, ButtonKind::Escape), true},
        {"plain class leaves Shift+key", plain_only, bind(false, false, true, false, ButtonKind::KeyA), false},
        {"alt and shift classes mask Alt+Shift", alt_shift, bind(false, true, true, false, ButtonKind::KeyA), true},
        {"alt and shift classes leave Alt+Cmd", alt_shift, bind(false, true, false, true, ButtonKind::KeyA), false},
        {"command class masks Cmd alone", command_only, bind(false, false, false, true, ButtonKind::KeyQ), true},
    };
    for (const Case& c : cases) EXPECT_EQ(keybinding_masked(c.mask, c.binding), c.masked) << c.name;
}

TEST(KeybindingButtonInput, MouseButtonsKeysAndNativeCodes) {
    using shell::KeyCode;
    using shell::MouseButton;
    // Named mouse buttons share the ButtonKind enum with the keys, so key() builds them too, and
    // the conversion has to sort them to the mouse side.
    EXPECT_EQ(keybinding_button_input(KeybindingButton::key(ButtonKind::MouseMiddle)), KeybindingInput(MouseButton::middle()));
    EXPECT_EQ(keybinding_button_input(KeybindingButton::key(ButtonKind::MouseBack)), KeybindingInput(MouseButton::back()));
    EXPECT_EQ(keybinding_button_input(KeybindingButton::key(ButtonKind::MouseForward)), KeybindingInput(MouseButton::forward()));
    EXPECT_EQ(keybinding_button_input(KeybindingButton::mouse_other(5)), KeybindingInput(MouseButton::other(5)));
    // A named key leaves the native code empty; it is filled only for keys without a name.
    EXPECT_EQ(keybinding_button_input(KeybindingButton::key(ButtonKind::F11)), KeybindingInput(KeyInput{KeyCode::F11, {}}));
    EXPECT_EQ(keybinding_button_input(KeybindingButton::key(ButtonKind::KeyC)), KeybindingInput(KeyInput{KeyCode::KeyC, {}}));
    const auto native = keybinding_button_input(
        KeybindingButton::unidentified({settings::NativeKeyKind::Windows, 0x5b}));
    // The key becomes Unidentified but keeps its native kind and code, so two unnamed keys remain
    // different inputs.
    EXPECT_EQ(native, KeybindingInput(KeyInput{KeyCode::Unidentified, {shell::NativeKeyCode::Kind::Windows, 0x5b}}));
    // Every keyboard variant names a framework key (the conversion panics otherwise).
    for (std::size_t k = static_cast<std::size_t>(ButtonKind::Backquote); k < settings::BUTTON_NAMES.size(); ++k) {
        // The number serves both as the enum value and as the index into BUTTON_NAMES, so the two
        // must keep the same order.
        const auto input = keybinding_button_input(KeybindingButton::key(static_cast<ButtonKind>(k)));
        // std::get throws if a keyboard variant is turned into a mouse button, and the name
        // comparison catches one mapped to the wrong key.
        EXPECT_EQ(shell::key_code_name(std::get<KeyInput>(input).key), settings::BUTTON_NAMES[k]);
    }
}

TEST(KeybindingJustPressed, FreshPressesOnlyOfTheBindingsDevice) {
    using shell::KeyCode;
    using shell::MouseButton;
    // Plain sets without an app. Here press() stands for an input event and clear() for the start
    // of the next frame.
    shell::ButtonInput<KeyCode> keys;
    shell::ButtonInput<MouseButton> mouse;
    const Keybinding f11 = bind(false, false, false, false, ButtonKind::F11);
    const Keybinding ctrl_f11 = bind(true, false, false, false, ButtonKind::F11);
    const Keybinding other5{false, false, false, false, KeybindingButton::mouse_other(5)};
    // Nothing pressed yet, so even a binding without modifiers must not match.
    EXPECT_FALSE(keybinding_just_pressed(f11, keys, mouse));

    keys.press(KeyCode::F11);
    mouse.press(MouseButton::other(5));
    EXPECT_TRUE(keybinding_just_pressed(f11, keys, mouse));
    // Ctrl is not down in this test, yet the binding matches. A caller has to check the modifiers
    // separately.
    EXPECT_TRUE(keybinding_just_pressed(ctrl_f11, keys, mouse)) << "modifier flags are not looked at";
    EXPECT_TRUE(keybinding_just_pressed(other5, keys, mouse));
    // The number of the button counts: a press of 5 says nothing about 4.
    EXPECT_FALSE(keybinding_just_pressed(Keybinding{false, false, false, false, KeybindingButton::mouse_other(4)}, keys, mouse));

    keys.clear();  // next frame, still held; a repeat counts once
    mouse.clear();
    // Pressing a key that is already down does not mark it as fresh again, so a system key repeat
    // cannot fire a one-time binding twice.
    keys.press(KeyCode::F11);
    EXPECT_FALSE(keybinding_just_pressed(f11, keys, mouse));
    EXPECT_FALSE(keybinding_just_pressed(other5, keys, mouse));

    keys.press(KeyCode::Unidentified);  // an unnamed key never matches a binding with a native code
    // The binding converts to Unidentified as well, so comparing key codes alone would match it
    // with any unnamed key.
    const Keybinding native{false, false, false, false, KeybindingButton::unidentified({settings::NativeKeyKind::Xkb, 42})};
    EXPECT_FALSE(keybinding_just_pressed(native, keys, mouse));
}

TEST(Action, HoldsTheLastSentValueUntilTaken) {
    utils::Action<int> action;
    // Taking from an empty slot is allowed and yields no value.
    EXPECT_FALSE(action.take().has_value());
    action.send(1);
    // Replaces the 1 that nobody took. The slot holds one value and is not a queue, so a sender
    // that wants to add up has to do so before sending.
    action.send(2);
    EXPECT_EQ(action.take(), 2);
    // Taking empties the slot, so one send is acted on once.
    EXPECT_FALSE(action.is_pending());

    engine::App app;
    // Put in place before init_action runs, so that setting up the same action twice cannot drop a
    // command already sent.
    app.insert_resource(utils::Action<int>{3});
    utils::init_action<int>(app);  // an existing slot keeps its pending value
    EXPECT_EQ(app.world().resource_mut<utils::Action<int>>().take(), 3);
}

}  // namespace
}  // namespace qx::core::input
