#pragma once
// The camera entity and its commands: the fifteen camera command slots (each created unless it
// exists) and the start-up spawn of the one camera.

#include "input/camera_commands.hpp"
#include "input/main_camera.hpp"
#include "qx_engine/main_schedule.hpp"
#include "qx_engine/plugin.hpp"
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
        app.add_systems(engine::Startup{}, spawn_main_camera);
    }
};

}  // namespace qx::core::input
