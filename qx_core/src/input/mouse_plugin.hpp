#pragma once
// The mouse modes and the mouse controller: the chosen mode starts from the settings and
// `CycleMouseMode` swaps it in HandleActions, so a mode cycled in one frame is seen by the
// controller from the next; the controller runs in Update while a Document exists.

#include "app/vitrel_app_plugin.hpp"
#include "document/document.hpp"
#include "input/camera_commands.hpp"
#include "input/mouse_controller.hpp"
#include "input/mouse_mode.hpp"
#include "qx_engine/main_schedule.hpp"
#include "qx_engine/plugin.hpp"
#include "qx_engine/system.hpp"
#include "settings/app_settings.hpp"
#include "ui/ui_state.hpp"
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
        // The controller's command slots, each created unless its owner made it already.
        utils::init_action<ui::RevealAnnotation>(app);
        utils::init_action<ui::ShowCopyContextMenu>(app);
        utils::init_action<ScreenMoveCamera>(app);
        utils::init_action<ScreenRotateCamera>(app);
        utils::init_action<ScreenZoomCamera>(app);
        utils::init_action<FitLinkTarget>(app);
        app.init_resource<MouseControllerState>();
        app.add_systems(engine::Startup{}, init_active_mouse_mode);
        app.add_systems(engine::Update{},
                        engine::system(mouse_controller).run_if(engine::resource_exists<document::Document>));
        app.add_systems(app::HandleActions{}, cycle_mouse_mode);
    }
};

}  // namespace qx::core::input
