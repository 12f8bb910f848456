#pragma once
// Select, copy and annotation-visibility commands. Registers nothing yet.

#include "plugin.hpp"

#include <string>

namespace qx::core::vitrel_app::document_actions {

struct DocumentActionsPlugin final : engine::Plugin {
    void build(engine::App&) override {}
    [[nodiscard]] std::string name() const override { return "qx_core::plugins::vitrel_app::document_actions::DocumentActionsPlugin"; }
};

}  // namespace qx::core::vitrel_app::document_actions
