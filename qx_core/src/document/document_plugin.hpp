#pragma once
// The Document resource and its per-frame systems. Registers nothing yet.

#include "qx_engine/plugin.hpp"

#include <string>

namespace qx::core::document {

struct DocumentPlugin final : engine::Plugin {
    void build(engine::App&) override {}
};

}  // namespace qx::core::document
