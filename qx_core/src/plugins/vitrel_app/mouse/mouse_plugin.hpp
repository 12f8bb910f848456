#pragma once
// The mouse controller and mouse modes. Registers nothing yet.

#include "plugin.hpp"

#include <string>

namespace qx::core::vitrel_app::mouse {

struct MousePlugin final : engine::Plugin {
    void build(engine::App&) override {}
    [[nodiscard]] std::string name() const override { return "qx_core::plugins::vitrel_app::mouse::MousePlugin"; }
};

}  // namespace qx::core::vitrel_app::mouse
