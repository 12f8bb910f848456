#pragma once
// The Document resource and its per-frame systems. Registers nothing yet.

#include "plugin.hpp"

#include <string>

namespace qx::core::vitrel_app::document {

struct DocumentPlugin final : engine::Plugin {
    void build(engine::App&) override {}
    [[nodiscard]] std::string name() const override { return "qx_core::plugins::vitrel_app::document::DocumentPlugin"; }
};

}  // namespace qx::core::vitrel_app::document
