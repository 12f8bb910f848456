#pragma once
// Testing one key combination against the frame's input and the GUI's input mask.

#include "qx_shell/input/button_input.hpp"
#include "qx_shell/input/key_code.hpp"
#include "qx_shell/input/mouse_button.hpp"
#include "settings/keybinding.hpp"
#include "ui/input_state.hpp"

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

// Whether the binding's button went down this frame (a held key's repeats count once). The
// modifier flags are not looked at.
bool keybinding_just_pressed(const settings::Keybinding& binding,
                             const shell::ButtonInput<shell::KeyCode>& keys,
                             const shell::ButtonInput<shell::MouseButton>& mouse);

}  // namespace qx::core::input
