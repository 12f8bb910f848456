#pragma once
// Select, copy and annotation-visibility commands: registers their Action resources and runs
// handle_actions in HandleActions while a Document exists.

#include "qx_engine/plugin.hpp"

namespace qx::core::document {

struct DocumentActionsPlugin final : engine::Plugin {
    void build(engine::App& app) override;
};

}  // namespace qx::core::document
