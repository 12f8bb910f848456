#pragma once
// The document loader and the start-up load from the command line. It holds its place in the app
// plugin's order and registers nothing.

#include "qx_engine/plugin.hpp"

namespace qx::core::loading {

struct LoaderPlugin final : engine::Plugin {
    void build(engine::App&) override {}
};

}  // namespace qx::core::loading
