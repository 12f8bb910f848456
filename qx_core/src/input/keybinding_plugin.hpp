#pragma once
// The keybinding systems of the UI schedule. The global system knows one binding:
// kb_toggle_fullscreen, which sends ToggleFullscreen.

#include "app/fullscreen.hpp"
#include "qx_engine/plugin.hpp"
#include "settings/app_settings.hpp"
#include "ui/input_state.hpp"

namespace qx::core::input {

// UiSchedule: every global binding that the GUI did not take, whose modifiers match exactly and
// whose button went down this frame, sends its command.
void handle_global_keybindings(engine::Res<settings::AppSettings> settings,
                               std::optional<engine::Res<ui::GuiInputMask>> mask,
                               engine::Res<shell::ButtonInput<shell::KeyCode>> keys,
                               engine::Res<shell::ButtonInput<shell::MouseButton>> mouse,
                               engine::ResMut<utils::Action<app::ToggleFullscreen>> toggle_fullscreen);

struct KeybindingPlugin final : engine::Plugin {
    void build(engine::App& app) override;
};

}  // namespace qx::core::input
