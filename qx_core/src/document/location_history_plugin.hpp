#pragma once
// The history of visited locations. Registers nothing yet.

#include "qx_engine/plugin.hpp"

#include <string>

namespace qx::core::document {

struct LocationHistoryPlugin final : engine::Plugin {
    void build(engine::App&) override {}
};

}  // namespace qx::core::document
