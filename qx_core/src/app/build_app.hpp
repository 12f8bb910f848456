#pragma once
// The application builder: the command line, then the framework and the program's plugins.

#include "qx_engine/app.hpp"

#include <span>

namespace qx::core::app {

// Builds the application from argv without running it. With "--version" it prints the version
// line and returns an empty application whose runner performs one update that does nothing;
// nothing else happens (no file, no thread, no window).
engine::App build_app(std::span<const char* const> argv);

}  // namespace qx::core::app
