#include "input/keybinding_matching.hpp"

#include "qx_base/panic.hpp"

namespace qx::core::input {

using settings::ButtonKind;

KeybindingInput keybinding_button_input(const settings::KeybindingButton& button) {
    switch (button.kind) {
        case ButtonKind::MouseMiddle: return shell::MouseButton::middle();
        case ButtonKind::MouseBack: return shell::MouseButton::back();
        case ButtonKind::MouseForward: return shell::MouseButton::forward();
        case ButtonKind::MouseOther: return shell::MouseButton::other(button.mouse_button);
        case ButtonKind::Unidentified:
            return KeyInput{shell::KeyCode::Unidentified,
                            {static_cast<shell::NativeKeyCode::Kind>(button.native.kind), button.native.code}};
        default: break;
    }
    // Every keyboard variant has the framework key of the same name.
    const auto key = shell::key_code_from_name(settings::button_name(button.kind));
    QX_ASSERT(key.has_value(), "no framework key named {}", settings::button_name(button.kind));
    return KeyInput{*key, {}};
}

bool keybinding_masked(const ui::GuiInputMask& mask, const settings::Keybinding& binding) {
    return mask.masks({binding.control, binding.alt, binding.shift, binding.mac_cmd}, binding.button);
}

bool keybinding_modifiers_match(const settings::Keybinding& binding, const shell::ButtonInput<shell::KeyCode>& keys) {
    using shell::KeyCode;
    return keys.any_pressed(KeyCode::ControlLeft, KeyCode::ControlRight) == binding.control &&
           keys.any_pressed(KeyCode::AltLeft, KeyCode::AltRight) == binding.alt &&
           keys.any_pressed(KeyCode::ShiftLeft, KeyCode::ShiftRight) == binding.shift &&
           keys.any_pressed(KeyCode::SuperLeft, KeyCode::SuperRight) == binding.mac_cmd;
}

bool keybinding_just_pressed(const settings::Keybinding& binding,
                             const shell::ButtonInput<shell::KeyCode>& keys,
                             const shell::ButtonInput<shell::MouseButton>& mouse) {
    const KeybindingInput input = keybinding_button_input(binding.button);
    if (const auto* button = std::get_if<shell::MouseButton>(&input)) {
        return !mouse.get_just_pressed().empty() && mouse.just_pressed(*button);
    }
    const auto& key = std::get<KeyInput>(input);
    if (key.key == shell::KeyCode::Unidentified) return false;
    return !keys.get_just_pressed().empty() && keys.just_pressed(key.key);
}

}  // namespace qx::core::input
