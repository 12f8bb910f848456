#pragma once
// The keybinding systems of the UI schedule. Registers nothing yet.

#include "plugin.hpp"

#include <string>

namespace qx::core::vitrel_app::keybinding {

struct KeybindingPlugin final : engine::Plugin {
    void build(engine::App&) override {}
    [[nodiscard]] std::string name() const override { return "qx_core::plugins::vitrel_app::keybinding::KeybindingPlugin"; }
};

}  // namespace qx::core::vitrel_app::keybinding
