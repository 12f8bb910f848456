#pragma once
// The document loader and the start-up load from the command line. Registers nothing yet.

#include "plugin.hpp"

#include <string>

namespace qx::core::vitrel_app::load_document {

struct LoaderPlugin final : engine::Plugin {
    void build(engine::App&) override {}
    [[nodiscard]] std::string name() const override { return "qx_core::plugins::vitrel_app::load_document::LoaderPlugin"; }
};

}  // namespace qx::core::vitrel_app::load_document
