/*
 * Tests one configured key combination against a frame's keyboard, mouse and GUI state.
 * keybinding_frame gathers pointers to the three states, and the frame's matches and fires put a
 * binding through them in a fixed order: the GUI mask, the modifier flags, then the button in the
 * set that the trigger selects. The trigger tests share in_set, which converts the button to the
 * framework's type and thereby decides which device is read.
 */
#include "input/keybinding_matching.hpp"

#include "qx_base/panic.hpp"

namespace qx::core::input {

using settings::ButtonKind;

// Mouse kinds and Unidentified are mapped by hand. The remaining kinds go through a lookup by
// name, so a new keyboard kind needs no case here as long as the framework has a key of that name.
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
    // The optional is dereferenced on the next line, so a kind whose name the framework lacks has
    // to stop here.
    QX_ASSERT(key.has_value(), "no framework key named {}", settings::button_name(button.kind));
    return KeyInput{*key, {}};
}

bool keybinding_masked(const ui::GuiInputMask& mask, const settings::Keybinding& binding) {
    return mask.masks({binding.control, binding.alt, binding.shift, binding.mac_cmd}, binding.button);
}

bool keybinding_modifiers_match(const settings::Keybinding& binding, const shell::ButtonInput<shell::KeyCode>& keys) {
    using shell::KeyCode;
    // Equality, not mere presence, keeps combinations apart: with Ctrl and Shift held, a binding
    // that has control alone fails at the shift comparison.
    return keys.any_pressed(KeyCode::ControlLeft, KeyCode::ControlRight) == binding.control &&
           keys.any_pressed(KeyCode::AltLeft, KeyCode::AltRight) == binding.alt &&
           keys.any_pressed(KeyCode::ShiftLeft, KeyCode::ShiftRight) == binding.shift &&
           keys.any_pressed(KeyCode::SuperLeft, KeyCode::SuperRight) == binding.mac_cmd;
}

namespace {

// Looks the binding's button up in one set of its device's state (`set` picks it); an empty set
// answers false without a lookup.
template <class Set>
bool in_set(const settings::Keybinding& binding, const shell::ButtonInput<shell::KeyCode>& keys,
            const shell::ButtonInput<shell::MouseButton>& mouse, Set set) {
    const KeybindingInput input = keybinding_button_input(binding.button);
    if (const auto* button = std::get_if<shell::MouseButton>(&input)) {
        const auto& buttons = set(mouse);
        return !buttons.empty() && buttons.contains(*button);
    }
    const auto& key = std::get<KeyInput>(input);
    // Different unknown keys share this one code in the sets, so a lookup could not tell them
    // apart.
    if (key.key == shell::KeyCode::Unidentified) return false;
    const auto& codes = set(keys);
    return !codes.empty() && codes.contains(key.key);
}

}  // namespace

bool keybinding_just_pressed(const settings::Keybinding& binding,
                             const shell::ButtonInput<shell::KeyCode>& keys,
                             const shell::ButtonInput<shell::MouseButton>& mouse) {
    // The explicit reference return type matters: with a plain deduced type the lambda would copy
    // the whole set on each test.
    return in_set(binding, keys, mouse, [](const auto& state) -> const auto& { return state.get_just_pressed(); });
}

bool keybinding_press_event(const settings::Keybinding& binding,
                            const shell::ButtonInput<shell::KeyCode>& keys,
                            const shell::ButtonInput<shell::MouseButton>& mouse) {
    return in_set(binding, keys, mouse, [](const auto& state) -> const auto& { return state.get_press_events(); });
}

bool keybinding_held(const settings::Keybinding& binding, const shell::ButtonInput<shell::KeyCode>& keys,
                     const shell::ButtonInput<shell::MouseButton>& mouse) {
    return in_set(binding, keys, mouse, [](const auto& state) -> const auto& { return state.get_pressed(); });
}

bool KeybindingFrame::matches(const settings::Keybinding& binding) const {
    if (mask != nullptr && keybinding_masked(*mask, binding)) return false;
    return keybinding_modifiers_match(binding, *keys);
}

bool KeybindingFrame::fires(const settings::Keybinding& binding, KeybindingTrigger trigger) const {
    if (!matches(binding)) return false;
    switch (trigger) {
        case KeybindingTrigger::JustPressed: return keybinding_just_pressed(binding, *keys, *mouse);
        case KeybindingTrigger::PressEvent: return keybinding_press_event(binding, *keys, *mouse);
        case KeybindingTrigger::Held: return keybinding_held(binding, *keys, *mouse);
    }
    // Reached only with a value outside the three enumerators, as each case above returns.
    return false;
}

// The frame points into the world's resources and copies none of them, so it must not outlive
// them.
KeybindingFrame keybinding_frame(const engine::World& world) {
    return {world.get_resource<ui::GuiInputMask>(), &world.resource<shell::ButtonInput<shell::KeyCode>>(),
            &world.resource<shell::ButtonInput<shell::MouseButton>>()};
}

}  // namespace qx::core::input
