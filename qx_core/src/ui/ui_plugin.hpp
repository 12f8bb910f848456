#pragma once
// The user-interface plugin: the GUI input mask, the eleven UI action slots, the start-up
// systems `configure_gui` and `setup_ui_state`, and `ui` in UiSchedule.

#include "qx_engine/app.hpp"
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

}  // namespace qx::core::ui
