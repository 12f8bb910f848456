/*
 * Ties the recent-files list to the engine's schedule: one system builds it and hands it over as a
 * resource, the other passes that resource on with the current limit.
 */
#include "settings/recent_files_plugin.hpp"

#include "qx_engine/main_schedule.hpp"

namespace qx::core::settings {

void setup_recent_files(engine::Res<settings::AppSettings> settings,
                        std::optional<engine::Res<shell::EventLoopProxy>> proxy, engine::Commands commands) {
    // An outside change wakes the event loop so that the next frame takes it in.
    std::function<void()> wake;
    // The proxy is copied into the closure, which outlives this system's parameters; without a
    // proxy `wake` stays empty.
    if (proxy) wake = [proxy = **proxy] { (void)proxy.send_wake(); };
    commands.insert_resource(
        setup_recent_files_at(utils::recent_files_path(), settings->max_recent_files, std::move(wake)));
}

void update_recent_files(engine::Res<settings::AppSettings> settings,
                         engine::ResMut<RecentFiles> recent) {
    update_recent_files_at(*recent, settings->max_recent_files, utils::recent_files_path());
}

void RecentFilesPlugin::build(engine::App& app) {
    app.add_systems(engine::Startup{}, setup_recent_files)
        .add_systems(engine::PostUpdate{}, update_recent_files);
}

}  // namespace qx::core::settings
