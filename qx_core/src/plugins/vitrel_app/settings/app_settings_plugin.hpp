#pragma once
// The settings plugin: the save command's slot and the system that writes the file on request.

#include "plugins/vitrel_app/settings/settings_file.hpp"
#include "utils/action.hpp"

#include "app.hpp"
#include "system_param.hpp"

#include <string>

namespace qx::core::vitrel_app::settings {

// HandleActions: a pending SaveAppSettings writes the current settings to "Settings.toml".
void store_settings(engine::Res<AppSettings> settings, engine::ResMut<utils::Action<SaveAppSettings>> save);

struct AppSettingsPlugin final : engine::Plugin {
    void build(engine::App& app) override;
    [[nodiscard]] std::string name() const override {
        return "qx_core::plugins::vitrel_app::settings::AppSettingsPlugin";
    }
};

}  // namespace qx::core::vitrel_app::settings
