#include "plugins/vitrel_app/recent_files/recent_files_plugin.hpp"

#include "main_schedule.hpp"

namespace qx::core::vitrel_app::recent_files {

void setup_recent_files(engine::Res<settings::AppSettings> settings, engine::Commands commands) {
    // The event loop's wake-up joins here when the window shell provides it; until then an
    // outside change is taken in the next frame that runs.
    commands.insert_resource(
        setup_recent_files_at(utils::recent_files_path(), settings->max_recent_files, {}));
}

void update_recent_files(engine::Res<settings::AppSettings> settings,
                         engine::ResMut<RecentFiles> recent) {
    update_recent_files_at(*recent, settings->max_recent_files, utils::recent_files_path());
}

void RecentFilesPlugin::build(engine::App& app) {
    app.add_systems(engine::Startup{}, setup_recent_files)
        .add_systems(engine::PostUpdate{}, update_recent_files);
}

}  // namespace qx::core::vitrel_app::recent_files
