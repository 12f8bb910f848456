#pragma once
// The program's last plugin: the frame's schedule order and every feature plugin in order.
//
// Frame: First, PreUpdate, Update, UiSchedule, HandleActions, PostUpdate, Last.
// Start-up: PreStartup, Startup, PostStartup.

#include "qx_engine/app.hpp"

namespace qx::core::app {

struct UiSchedule {};     // the user interface and the keybinding systems
struct HandleActions {};  // the handlers of pending Action<T> commands

engine::MainScheduleOrder vitrel_schedule_order();

struct VitrelAppPlugin final : engine::Plugin {
    void build(engine::App& app) override;
};

}  // namespace qx::core::app
