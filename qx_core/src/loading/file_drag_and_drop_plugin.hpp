#pragma once
// Documents dropped on the window. It holds its place in the app plugin's order and registers
// nothing.

#include "qx_engine/plugin.hpp"

namespace qx::core::loading {

struct FileDragAndDropPlugin final : engine::Plugin {
    void build(engine::App&) override {}
};

}  // namespace qx::core::loading
