#pragma once
// The camera entity and its commands. Registers nothing yet.

#include "qx_engine/plugin.hpp"

#include <string>

namespace qx::core::input {

struct CameraPlugin final : engine::Plugin {
    void build(engine::App&) override {}
};

}  // namespace qx::core::input
