/*
 * Turns a configured binding into engine input and answers three separate questions about it:
 * whether the GUI has claimed it, whether the modifiers held now are exactly its own, and whether
 * its button went down this frame. A binding fires only when a caller combines all three, since
 * none of them checks the others.
 */
#include "plugins/vitrel_app/keybinding/keybinding_matching.hpp"

#include "panic.hpp"

namespace qx::core::vitrel_app::keybinding {

using settings::ButtonKind;

KeybindingInput keybinding_button_input(const settings::KeybindingButton& button) {
    switch (button.kind) {
        case ButtonKind::MouseMiddle: return engine::MouseButton::middle();
        case ButtonKind::MouseBack: return engine::MouseButton::back();
        case ButtonKind::MouseForward: return engine::MouseButton::forward();
        case ButtonKind::MouseOther: return engine::MouseButton::other(button.mouse_button);
        case ButtonKind::Unidentified:
            // The cast carries the number over unchanged, so both native kind enums must keep the
            // same values in the same order.
            return KeyInput{engine::KeyCode::Unidentified,
                            {static_cast<engine::NativeKeyCode::Kind>(button.native.kind), button.native.code}};
        default: break;
    }
    // Every keyboard variant has the framework key of the same name.
    const auto key = engine::key_code_from_name(settings::button_name(button.kind));
    QX_ASSERT(key.has_value(), "no framework key named {}", settings::button_name(button.kind));
    return KeyInput{*key, {}};
}

bool keybinding_masked(const ui::GuiInputMask& mask, const settings::Keybinding& binding) {
    return mask.masks({binding.control, binding.alt, binding.shift, binding.mac_cmd}, binding.button);
}

bool keybinding_modifiers_match(const settings::Keybinding& binding, const engine::ButtonInput<engine::KeyCode>& keys) {
    using engine::KeyCode;
    // Either side's key counts as the modifier, and an extra one spoils the match: with Ctrl and
    // Shift held, a binding of Ctrl alone compares true with false for Shift and fails.
    return keys.any_pressed(KeyCode::ControlLeft, KeyCode::ControlRight) == binding.control &&
           keys.any_pressed(KeyCode::AltLeft, KeyCode::AltRight) == binding.alt &&
           keys.any_pressed(KeyCode::ShiftLeft, KeyCode::ShiftRight) == binding.shift &&
           keys.any_pressed(KeyCode::SuperLeft, KeyCode::SuperRight) == binding.mac_cmd;
}

bool keybinding_just_pressed(const settings::Keybinding& binding,
                             const engine::ButtonInput<engine::KeyCode>& keys,
                             const engine::ButtonInput<engine::MouseButton>& mouse) {
    const KeybindingInput input = keybinding_button_input(binding.button);
    if (const auto* button = std::get_if<engine::MouseButton>(&input)) {
        return !mouse.get_just_pressed().empty() && mouse.just_pressed(*button);
    }
    const auto& key = std::get<KeyInput>(input);
    // The lookup below uses the key code alone and would ignore the native code, so unidentified
    // keys could not be told apart.
    if (key.key == engine::KeyCode::Unidentified) return false;
    return !keys.get_just_pressed().empty() && keys.just_pressed(key.key);
}

}  // namespace qx::core::vitrel_app::keybinding
