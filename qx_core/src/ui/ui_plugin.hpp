#pragma once
// The user-interface plugin: the GUI input mask, the eleven UI action slots, the start-up
// systems `configure_gui` and `setup_ui_state`, `ui` in UiSchedule, and `request_gui_frames` in
// PostUpdate.

#include "app/window_resources.hpp"
#include "qx_engine/app.hpp"
#include "qx_gui/gui_plugin.hpp"
#include "qx_engine/system_param.hpp"
#include "qx_shell/window/event_loop.hpp"
#include "settings/app_settings.hpp"
#include "ui/input_state.hpp"

#include <optional>

namespace qx::core::ui {

// The system set `ui` runs in; the keybinding systems order themselves around it.
struct UiSystems {};

struct UiPlugin final : engine::Plugin {
    void build(engine::App& app) override;
};

// Start-up: UiState with its initial values and a copy of the settings as saved.
void setup_ui_state(engine::Res<settings::AppSettings> settings,
                    std::optional<engine::Res<shell::EventLoopProxy>> proxy, engine::Commands commands);

// PostUpdate, before the update mode is chosen: a GUI that needs another frame soon (a hover
// delay, input left for a later frame, a layout still settling) asks for the short wait.
void request_gui_frames(engine::MainThread, std::optional<engine::Res<gui::Gui>> gui,
                        std::optional<engine::ResMut<app::UpdateModeManager>> requests);

}  // namespace qx::core::ui
