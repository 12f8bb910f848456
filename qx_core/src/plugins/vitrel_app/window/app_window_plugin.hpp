#pragma once
// The primary window: the framework's window plugin with the program's window, the shared window
// resources and the five window systems.

#include "app.hpp"
#include "window/window.hpp"

#include <string>

namespace qx::core::vitrel_app::window {

// "Nimbrel", 1280 x 720, at least 180 x 120, no vsync, frame latency 1, created hidden.
engine::Window primary_window_settings();

struct AppWindowPlugin final : engine::Plugin {
    void build(engine::App& app) override;
    [[nodiscard]] std::string name() const override {
        return "qx_core::plugins::vitrel_app::window::AppWindowPlugin";
    }
};

}  // namespace qx::core::vitrel_app::window
