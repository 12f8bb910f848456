#pragma once
// The file dialog that picks a document. Registers nothing yet.

#include "plugin.hpp"

#include <string>

namespace qx::core::vitrel_app::pick_document {

struct PickDocumentPlugin final : engine::Plugin {
    void build(engine::App&) override {}
    [[nodiscard]] std::string name() const override { return "qx_core::plugins::vitrel_app::pick_document::PickDocumentPlugin"; }
};

}  // namespace qx::core::vitrel_app::pick_document
