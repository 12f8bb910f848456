#pragma once
// What the GUI took from the keyboard in its last run, over the program's key type. Written by
// the UI system in UiSchedule; read through keybinding_masked.

#include "gui/input_mask.hpp"
#include "plugins/vitrel_app/settings/keybinding.hpp"

namespace qx::core::vitrel_app::ui {

using GuiInputMask = engine::gui::GuiInputMask<settings::KeybindingButton>;

}  // namespace qx::core::vitrel_app::ui
