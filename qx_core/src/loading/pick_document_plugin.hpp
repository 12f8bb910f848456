#pragma once
// The file dialog that picks a document. It holds its place in the app plugin's order and registers
// nothing.

#include "qx_engine/plugin.hpp"

namespace qx::core::loading {

struct PickDocumentPlugin final : engine::Plugin {
    void build(engine::App&) override {}
};

}  // namespace qx::core::loading
