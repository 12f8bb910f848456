#include "settings/app_settings_plugin.hpp"

#include "app/vitrel_app_plugin.hpp"

namespace qx::core::settings {

void store_settings(engine::Res<AppSettings> settings, engine::ResMut<utils::Action<SaveAppSettings>> save,
                    engine::ResMut<SettingsSaveOutcome> outcome) {
    if (save->take()) outcome->last = save_settings_at(utils::settings_file_path(), *settings);
}

void AppSettingsPlugin::build(engine::App& app) {
    utils::init_action<SaveAppSettings>(app);
    app.init_resource<SettingsSaveOutcome>();
    app.add_systems(app::HandleActions{}, store_settings);
}

}  // namespace qx::core::settings
