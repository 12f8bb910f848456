#pragma once
// The document loader and the start-up load from the command line. Registers nothing yet.

#include "qx_engine/plugin.hpp"

#include <string>

namespace qx::core::loading {

struct LoaderPlugin final : engine::Plugin {
    void build(engine::App&) override {}
};

}  // namespace qx::core::loading
