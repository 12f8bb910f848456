#pragma once
// The primary window: the framework's window plugin with the program's window, the shared window
// resources and the five window systems.

#include "qx_engine/app.hpp"
#include "qx_shell/window/window.hpp"

namespace qx::core::app {

// "Nimbrel", 1280 x 720, at least 180 x 120, no vsync, frame latency 1, created hidden.
shell::Window primary_window_settings();

struct AppWindowPlugin final : engine::Plugin {
    void build(engine::App& app) override;
};

}  // namespace qx::core::app
