#pragma once
// The mouse controller and mouse modes. Registers nothing yet.

#include "qx_engine/plugin.hpp"

#include <string>

namespace qx::core::input {

struct MousePlugin final : engine::Plugin {
    void build(engine::App&) override {}
};

}  // namespace qx::core::input
