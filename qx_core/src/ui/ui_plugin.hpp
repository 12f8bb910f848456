#pragma once
// The user-interface plugin: it provides the (empty) GUI input mask that the
// keybinding and window systems read.

#include "qx_engine/app.hpp"
#include "ui/input_state.hpp"

namespace qx::core::ui {

struct UiPlugin final : engine::Plugin {
    void build(engine::App& app) override {
        if (!app.world().contains_resource<GuiInputMask>()) app.init_resource<GuiInputMask>();
    }
};

}  // namespace qx::core::ui
