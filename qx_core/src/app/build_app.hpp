#pragma once
// The application builder: the command line, then the framework and the program's plugins.

#include "qx_engine/app.hpp"

#include <span>

namespace qx::core::app {

// Builds the application from argv without running it. With "--version" it prints the version
// line and returns an empty application whose runner performs one update that does nothing;
// nothing else happens (no file, no thread, no window).
engine::App build_app(std::span<const char* const> argv);

// The mesh, material and opaque-pipeline plugins of the three page vertex formats and four opaque
// material kinds, in the order the app adds them.
void add_opaque_page_plugins(engine::App& app);

// The transparency plugin, the three blend material kinds and their transparent pipelines, in the
// order the app adds them (after the opaque page plugins).
void add_transparent_page_plugins(engine::App& app);

}  // namespace qx::core::app
