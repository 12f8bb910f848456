#pragma once
// The keybinding systems of the UI schedule. So far the global system knows one binding:
// kb_toggle_fullscreen, which sends ToggleFullscreen.

#include "plugins/vitrel_app/settings/app_settings.hpp"
#include "plugins/vitrel_app/ui/input_state.hpp"
#include "plugins/vitrel_app/window/fullscreen.hpp"

#include "plugin.hpp"

#include <string>

namespace qx::core::vitrel_app::keybinding {

// UiSchedule: every global binding that the GUI did not take, whose modifiers match exactly and
// whose button went down this frame, sends its command.
void handle_global_keybindings(engine::Res<settings::AppSettings> settings,
                               std::optional<engine::Res<ui::GuiInputMask>> mask,
                               engine::Res<engine::ButtonInput<engine::KeyCode>> keys,
                               engine::Res<engine::ButtonInput<engine::MouseButton>> mouse,
                               engine::ResMut<utils::Action<window::ToggleFullscreen>> toggle_fullscreen);

struct KeybindingPlugin final : engine::Plugin {
    void build(engine::App& app) override;
    [[nodiscard]] std::string name() const override {
        return "qx_core::plugins::vitrel_app::keybinding::KeybindingPlugin";
    }
};

}  // namespace qx::core::vitrel_app::keybinding
