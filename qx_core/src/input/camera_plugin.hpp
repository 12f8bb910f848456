#pragma once
// The camera entity and its commands. It creates the command slot of FitRect (unless it exists).

#include "input/fit_rect.hpp"
#include "input/main_camera.hpp"
#include "qx_engine/main_schedule.hpp"
#include "qx_engine/plugin.hpp"
#include "utils/action.hpp"

namespace qx::core::input {

struct CameraPlugin final : engine::Plugin {
    void build(engine::App& app) override {
        utils::init_action<FitRect>(app);
        app.add_systems(engine::Startup{}, spawn_main_camera);
    }
};

}  // namespace qx::core::input
