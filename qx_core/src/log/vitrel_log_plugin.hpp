#pragma once
// The program's log plugin: sets up the log facility when it is added (before anything else of
// the program logs). It registers nothing with the application.

#include "qx_engine/plugin.hpp"

namespace qx::core::log {

struct VitrelLogPlugin final : engine::Plugin {
    // Installs the panic hook and the log file "Log.txt" of the data folder (set_up_logging).
    void build(engine::App& app) override;
};

}  // namespace qx::core::log
