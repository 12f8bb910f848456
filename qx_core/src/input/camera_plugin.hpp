#pragma once
// The camera entity and its commands. It holds its place in the app plugin's order and registers
// nothing.

#include "qx_engine/plugin.hpp"

namespace qx::core::input {

struct CameraPlugin final : engine::Plugin {
    void build(engine::App&) override {}
};

}  // namespace qx::core::input
