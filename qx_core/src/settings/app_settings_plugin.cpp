/*
 * Serves a save request and publishes its result, so that the requester can learn whether the file
 * was written; the resources the system needs are put in place before it is added.
 */
#include "settings/app_settings_plugin.hpp"

#include "app/vitrel_app_plugin.hpp"

namespace qx::core::settings {

void store_settings(engine::Res<AppSettings> settings, engine::ResMut<utils::Action<SaveAppSettings>> save,
                    engine::ResMut<SettingsSaveOutcome> outcome, engine::ResMut<SettingsFileStatus> status) {
    // A later save replaces an outcome that no reader has taken yet.
    if (save->take()) outcome->last = save_settings_at(utils::settings_file_path(), *settings, &*status);
}

void AppSettingsPlugin::build(engine::App& app) {
    utils::init_action<SaveAppSettings>(app);
    app.init_resource<SettingsSaveOutcome>();
    app.init_resource<SettingsFileStatus>();  // build_app inserts the start-up's
    app.add_systems(app::HandleActions{}, store_settings);
}

}  // namespace qx::core::settings
