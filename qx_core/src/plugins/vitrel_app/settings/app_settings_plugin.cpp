/*
 * Writes the current settings to the settings file when a save has been requested.
 */
#include "plugins/vitrel_app/settings/app_settings_plugin.hpp"

#include "plugins/vitrel_app/vitrel_app_plugin.hpp"

namespace qx::core::vitrel_app::settings {

void store_settings(engine::Res<AppSettings> settings, engine::ResMut<utils::Action<SaveAppSettings>> save) {
    // take() uses up the request, so one request gives one save.
    if (save->take()) save_settings_at(utils::settings_file_path(), *settings);
}

void AppSettingsPlugin::build(engine::App& app) {
    utils::init_action<SaveAppSettings>(app);
    app.add_systems(HandleActions{}, store_settings);
}

}  // namespace qx::core::vitrel_app::settings
