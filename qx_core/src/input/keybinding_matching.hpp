#pragma once
// Testing one key combination against the frame's input and the GUI's input mask.

#include "qx_engine/world.hpp"
#include "qx_shell/input/button_input.hpp"
#include "qx_shell/input/key_code.hpp"
#include "qx_shell/input/mouse_button.hpp"
#include "settings/keybinding.hpp"
#include "ui/input_state.hpp"

#include <cstdint>
#include <variant>

namespace qx::core::input {

// A key with a native code: the framework's key sets hold KeyCode::Unidentified without the
// native code, so an Unidentified binding never matches a key in them.
struct KeyInput {
    shell::KeyCode key = shell::KeyCode::Unidentified;
    shell::NativeKeyCode native{};
    bool operator==(const KeyInput&) const = default;
};
using KeybindingInput = std::variant<KeyInput, shell::MouseButton>;

// The framework's key or mouse button of a binding's button (total).
KeybindingInput keybinding_button_input(const settings::KeybindingButton& button);

// Whether the GUI took the combination this frame (so it must not fire).
bool keybinding_masked(const ui::GuiInputMask& mask, const settings::Keybinding& binding);

// Whether the held modifier classes (either side's key) are exactly the binding's four flags.
bool keybinding_modifiers_match(const settings::Keybinding& binding, const shell::ButtonInput<shell::KeyCode>& keys);

// The three triggers. Each reads only the binding's button, in the set of its device; the
// modifier flags are not looked at.
// Whether the binding's button went down this frame (a held key's repeats count once).
bool keybinding_just_pressed(const settings::Keybinding& binding,
                             const shell::ButtonInput<shell::KeyCode>& keys,
                             const shell::ButtonInput<shell::MouseButton>& mouse);
// Whether the button had a press event this frame: its fresh press or a key repeat.
bool keybinding_press_event(const settings::Keybinding& binding,
                            const shell::ButtonInput<shell::KeyCode>& keys,
                            const shell::ButtonInput<shell::MouseButton>& mouse);
// Whether the button is down.
bool keybinding_held(const settings::Keybinding& binding,
                     const shell::ButtonInput<shell::KeyCode>& keys,
                     const shell::ButtonInput<shell::MouseButton>& mouse);

// What a binding's button must do this frame: go down (toggles and one-shot commands), have a
// press event (step commands, again at each key repeat) or be down (continuous commands).
enum class KeybindingTrigger : std::uint8_t { JustPressed, PressEvent, Held };

// One frame's input as every binding of the frame is tested against it.
struct KeybindingFrame {
    const ui::GuiInputMask* mask = nullptr;  // none: the GUI took nothing
    const shell::ButtonInput<shell::KeyCode>* keys = nullptr;
    const shell::ButtonInput<shell::MouseButton>* mouse = nullptr;

    // The GUI left the combination alone and the held modifiers are exactly the binding's.
    [[nodiscard]] bool matches(const settings::Keybinding& binding) const;
    // `matches`, then the trigger.
    [[nodiscard]] bool fires(const settings::Keybinding& binding, KeybindingTrigger trigger) const;
};

// The world's mask (when there is one) and its keyboard and mouse button states, which must exist.
KeybindingFrame keybinding_frame(const engine::World& world);

}  // namespace qx::core::input
