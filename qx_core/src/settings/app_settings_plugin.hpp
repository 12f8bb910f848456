#pragma once
// The settings plugin: the save command's slot and the system that writes the file on request.

#include "qx_engine/app.hpp"
#include "qx_engine/system_param.hpp"
#include "settings/settings_file.hpp"
#include "utils/action.hpp"

#include <optional>

namespace qx::core::settings {

// The outcome of the last save store_settings made, until a reader takes it: the settings panel
// learns from it whether the file it asked for was written.
struct SettingsSaveOutcome {
    std::optional<std::expected<void, utils::FileError>> last;
};

// HandleActions: a pending SaveAppSettings writes the current settings to "Settings.toml" (an
// unreadable one kept aside first) and publishes the outcome.
void store_settings(engine::Res<AppSettings> settings, engine::ResMut<utils::Action<SaveAppSettings>> save,
                    engine::ResMut<SettingsSaveOutcome> outcome, engine::ResMut<SettingsFileStatus> status);

struct AppSettingsPlugin final : engine::Plugin {
    void build(engine::App& app) override;
};

}  // namespace qx::core::settings
