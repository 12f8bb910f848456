#pragma once
// The key-combination button of a Keybindings row. At rest it shows the binding's text; a
// primary click gives it the keyboard and it shows "Press a key" until the next key or extra
// mouse button, which becomes the binding with the Ctrl, Alt and Shift held then. The captured
// press is taken out of the frame's input, so no keybinding fires on it. Escape and Tab end a
// capture without a change (the focus manager drops the keyboard on both); Tab hands the
// keyboard to the next row's button. A binding that more than one action uses shows in red.
//
// The capture state is the keyboard focus resting on the button, whose id derives from the id
// scope of its row (the setting key), so no layout change elsewhere can hand it to another row.

#include "qx_shell/input/button_input.hpp"
#include "qx_shell/input/key_code.hpp"
#include "qx_shell/input/mouse_button.hpp"
#include "settings/keybinding.hpp"
#include "ui/keybinding_conflicts.hpp"

#include <imgui.h>

#include <optional>
#include <string_view>

namespace qx::core::ui {

inline constexpr std::string_view CAPTURE_PROMPT = "Press a key";
inline constexpr float CAPTURE_MIN_TEXT_WIDTH = 120.0F;  // points
inline constexpr ImU32 CONFLICT_COLOR = IM_COL32(230, 40, 10, 255);

// The button a capture takes from this frame's presses: the lowest key code that names a
// bindable key (modifiers, Tab and unnamed keys are passed over), else the lowest mouse button
// other than left and right. Escape is a candidate; the caller refuses it.
std::optional<settings::KeybindingButton> capture_candidate(const shell::ButtonInput<shell::KeyCode>& keys,
                                                            const shell::ButtonInput<shell::MouseButton>* mouse);

// `button` with the Ctrl, Alt and Shift held in `keys` (either side); never the command key.
settings::Keybinding captured_binding(const shell::ButtonInput<shell::KeyCode>& keys, settings::KeybindingButton button);

struct KeybindingCapture {
    shell::ButtonInput<shell::KeyCode>* keys = nullptr;  // absent: the button only shows
    shell::ButtonInput<shell::MouseButton>* mouse = nullptr;
    const KeybindingConflicts* conflicts = nullptr;
    bool tab_passes_focus = false;  // set by a button that lost the keyboard to Tab, taken by the next
};

// Draws the button for `binding` in the current id scope and handles a capture into it.
void keybinding_capture_button(KeybindingCapture& capture, settings::Keybinding& binding);

}  // namespace qx::core::ui
