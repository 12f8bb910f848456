#pragma once
// The camera entity and its commands. Registers nothing yet.

#include "plugin.hpp"

#include <string>

namespace qx::core::vitrel_app::camera {

struct CameraPlugin final : engine::Plugin {
    void build(engine::App&) override {}
    [[nodiscard]] std::string name() const override { return "qx_core::plugins::vitrel_app::camera::CameraPlugin"; }
};

}  // namespace qx::core::vitrel_app::camera
