#pragma once
// The Document resource and its per-frame systems. It holds its place in the app plugin's order and
// registers nothing.

#include "qx_engine/plugin.hpp"

namespace qx::core::document {

struct DocumentPlugin final : engine::Plugin {
    void build(engine::App&) override {}
};

}  // namespace qx::core::document
