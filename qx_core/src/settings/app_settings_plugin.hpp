#pragma once
// The settings plugin: the save command's slot and the system that writes the file on request.

#include "qx_engine/app.hpp"
#include "qx_engine/system_param.hpp"
#include "settings/settings_file.hpp"
#include "utils/action.hpp"

namespace qx::core::settings {

// HandleActions: a pending SaveAppSettings writes the current settings to "Settings.toml".
void store_settings(engine::Res<AppSettings> settings, engine::ResMut<utils::Action<SaveAppSettings>> save);

struct AppSettingsPlugin final : engine::Plugin {
    void build(engine::App& app) override;
};

}  // namespace qx::core::settings
