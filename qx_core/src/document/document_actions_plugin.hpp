#pragma once
// Select, copy and annotation-visibility commands. Registers nothing yet.

#include "qx_engine/plugin.hpp"

#include <string>

namespace qx::core::document {

struct DocumentActionsPlugin final : engine::Plugin {
    void build(engine::App&) override {}
};

}  // namespace qx::core::document
