#pragma once
// The history of visited locations. Registers nothing yet.

#include "plugin.hpp"

#include <string>

namespace qx::core::vitrel_app::location_history {

struct LocationHistoryPlugin final : engine::Plugin {
    void build(engine::App&) override {}
    [[nodiscard]] std::string name() const override { return "qx_core::plugins::vitrel_app::location_history::LocationHistoryPlugin"; }
};

}  // namespace qx::core::vitrel_app::location_history
