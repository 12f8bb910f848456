#pragma once
// What the GUI took from the keyboard in its last run, over the program's key type. Written by
// the UI system in UiSchedule; read through keybinding_masked.

#include "qx_gui/input_mask.hpp"
#include "settings/keybinding.hpp"

namespace qx::core::ui {

using GuiInputMask = gui::GuiInputMask<settings::KeybindingButton>;

}  // namespace qx::core::ui
