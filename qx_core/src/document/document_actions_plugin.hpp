#pragma once
// Select, copy and annotation-visibility commands. It holds its place in the app plugin's order and
// registers nothing.

#include "qx_engine/plugin.hpp"

namespace qx::core::document {

struct DocumentActionsPlugin final : engine::Plugin {
    void build(engine::App&) override {}
};

}  // namespace qx::core::document
