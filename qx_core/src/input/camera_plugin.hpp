#pragma once
// The camera entity and its commands: the fifteen camera command slots (each created unless it
// exists), the start-up spawn of the one camera and the handler that applies the commands while a
// Document exists.

#include "app/vitrel_app_plugin.hpp"
#include "document/document.hpp"
#include "document/location_history_plugin.hpp"
#include "input/camera_commands.hpp"
#include "input/camera_handler.hpp"
#include "input/main_camera.hpp"
#include "qx_engine/main_schedule.hpp"
#include "qx_engine/plugin.hpp"
#include "qx_engine/system.hpp"
#include "utils/action.hpp"

namespace qx::core::input {

template <class... Ts>
void init_actions(engine::App& app) {
    (utils::init_action<Ts>(app), ...);
}

struct CameraPlugin final : engine::Plugin {
    void build(engine::App& app) override {
        init_actions<ToggleDarkMode, MoveCamera, ScreenMoveCamera, RotateCamera, ScreenRotateCamera, SetCameraRotation,
                     ZoomCamera, ScreenZoomCamera, SetCameraZoom, CenterHorizontally, CenterVertically, FitLinkTarget,
                     FitPage, FillPage, FitRect>(app);
        utils::init_action<document::SavePageLocationInHistory>(app);
        app.add_systems(engine::Startup{}, spawn_main_camera);
        app.add_systems(app::HandleActions{},
                        engine::system(actions_handler).run_if(engine::resource_exists<document::Document>));
    }
};

}  // namespace qx::core::input
