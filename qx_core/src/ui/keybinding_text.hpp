#pragma once
// The text a key combination shows on screen: "Ctrl+Shift+C", "F5", "Alt+ArrowLeft". Modifiers
// come in the fixed order Ctrl, Alt, Shift; the command key never shows; there are no spaces.
// Keys whose variant name is not what the key cap says show their character ("KeyA" is "A",
// "Equal" is "="); every other button shows its variant name.

#include "settings/keybinding.hpp"

#include <string>

namespace qx::core::ui {

std::string keybinding_button_text(const settings::KeybindingButton& button);
std::string keybinding_text(const settings::Keybinding& binding);

}  // namespace qx::core::ui
