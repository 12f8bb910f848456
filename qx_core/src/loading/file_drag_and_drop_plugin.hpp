#pragma once
// Documents dropped on the window. Registers nothing yet.

#include "qx_engine/plugin.hpp"

#include <string>

namespace qx::core::loading {

struct FileDragAndDropPlugin final : engine::Plugin {
    void build(engine::App&) override {}
};

}  // namespace qx::core::loading
