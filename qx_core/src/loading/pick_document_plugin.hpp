#pragma once
// The file dialog that picks a document. Registers nothing yet.

#include "qx_engine/plugin.hpp"

#include <string>

namespace qx::core::loading {

struct PickDocumentPlugin final : engine::Plugin {
    void build(engine::App&) override {}
};

}  // namespace qx::core::loading
