#pragma once
// KeybindingPlugin places the two keybinding systems (input/keybinding_systems.hpp) in UiSchedule
// around the `ui` set: the UI bindings before it, the global bindings after it. It registers no
// resources.

#include "qx_engine/plugin.hpp"

namespace qx::core::input {

struct KeybindingPlugin final : engine::Plugin {
    void build(engine::App& app) override;
};

}  // namespace qx::core::input
