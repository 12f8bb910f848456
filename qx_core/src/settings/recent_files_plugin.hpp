#pragma once
// The recent-files plugin: the list is loaded and watched at start-up and kept in step with its
// limit and its file at the end of every frame. The loader adds opened documents with
// add_recent_file; the UI removes and clears entries (setting `dirty`).

#include "qx_engine/app.hpp"
#include "qx_engine/system_param.hpp"
#include "qx_shell/window/event_loop.hpp"
#include "settings/app_settings.hpp"
#include "settings/recent_files.hpp"

#include <optional>

namespace qx::core::settings {

// Startup: inserts RecentFiles (through commands, so it exists from the end of Startup); the
// watcher wakes the event loop through its proxy when there is one.
void setup_recent_files(engine::Res<settings::AppSettings> settings,
                        std::optional<engine::Res<shell::EventLoopProxy>> proxy, engine::Commands commands);

// PostUpdate: applies the current max_recent_files, takes an outside change, writes when dirty.
void update_recent_files(engine::Res<settings::AppSettings> settings,
                         engine::ResMut<RecentFiles> recent);

struct RecentFilesPlugin final : engine::Plugin {
    void build(engine::App& app) override;
};

}  // namespace qx::core::settings
