#pragma once
// The history of visited locations. It holds its place in the app plugin's order and registers
// nothing.

#include "qx_engine/plugin.hpp"

namespace qx::core::document {

struct LocationHistoryPlugin final : engine::Plugin {
    void build(engine::App&) override {}
};

}  // namespace qx::core::document
