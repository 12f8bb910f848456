#pragma once
// The mouse modes: the chosen mode starts from the settings and `CycleMouseMode` swaps it in
// HandleActions, so a mode cycled in one frame is seen by the controller from the next.

#include "app/vitrel_app_plugin.hpp"
#include "input/mouse_mode.hpp"
#include "qx_engine/main_schedule.hpp"
#include "qx_engine/plugin.hpp"
#include "qx_engine/system.hpp"
#include "settings/app_settings.hpp"
#include "utils/action.hpp"

namespace qx::core::input {

inline void init_active_mouse_mode(engine::Res<settings::AppSettings> settings, engine::ResMut<ActiveMouseMode> active) {
    active->mode = settings->default_mouse_mode;
}

inline void cycle_mouse_mode(engine::ResMut<utils::Action<CycleMouseMode>> cycle, engine::ResMut<ActiveMouseMode> active) {
    if (cycle->take()) active->mode = other_mode(active->mode);
}

struct MousePlugin final : engine::Plugin {
    void build(engine::App& app) override {
        utils::init_action<CycleMouseMode>(app);
        app.init_resource<ActiveMouseMode>();
        app.add_systems(engine::Startup{}, init_active_mouse_mode);
        app.add_systems(app::HandleActions{}, cycle_mouse_mode);
    }
};

}  // namespace qx::core::input
