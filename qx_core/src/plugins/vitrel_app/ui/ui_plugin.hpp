#pragma once
// The user-interface plugin. For now it only provides the (empty) GUI input mask that the
// keybinding and window systems read.

#include "app.hpp"
#include "plugins/vitrel_app/ui/input_state.hpp"

#include <string>

namespace qx::core::vitrel_app::ui {

struct UiPlugin final : engine::Plugin {
    void build(engine::App& app) override {
        if (!app.world().contains_resource<GuiInputMask>()) app.init_resource<GuiInputMask>();
    }
    [[nodiscard]] std::string name() const override { return "qx_core::plugins::vitrel_app::ui::UiPlugin"; }
};

}  // namespace qx::core::vitrel_app::ui
