#pragma once
// Documents dropped on the window. Registers nothing yet.

#include "plugin.hpp"

#include <string>

namespace qx::core::vitrel_app::file_drag_and_drop {

struct FileDragAndDropPlugin final : engine::Plugin {
    void build(engine::App&) override {}
    [[nodiscard]] std::string name() const override { return "qx_core::plugins::vitrel_app::file_drag_and_drop::FileDragAndDropPlugin"; }
};

}  // namespace qx::core::vitrel_app::file_drag_and_drop
