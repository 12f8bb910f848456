#pragma once
// The settings panel's contents: the heading, the three panel-wide buttons (save, discard all,
// reset all) and the six collapsible sections. The panel edits the live AppSettings in place and
// compares it with `saved_settings` (the settings as last loaded or saved) and the defaults.
//
// Saving copies the live settings into `saved_settings` and sends SaveAppSettings; the settings
// plugin writes the file in the same frame and publishes the outcome. A failed write puts the
// previous `saved_settings` back in the next frame and shows the error until the next Save.

#include "settings/app_settings_plugin.hpp"
#include "ui/settings_rows.hpp"
#include "ui/ui_state.hpp"
#include "utils/action.hpp"

#include <optional>
#include <string>
#include <string_view>

namespace qx::core::ui {

struct SettingsPanelContext {
    SettingsPanelState& state;
    settings::AppSettings& live;
    utils::Action<settings::SaveAppSettings>* save = nullptr;  // absent: Save only copies
    SettingsPanelLayout* layout = nullptr;
    gui::GuiContext* gui = nullptr;
    shell::ButtonInput<shell::KeyCode>* keys = nullptr;  // for the key-combination buttons
    shell::ButtonInput<shell::MouseButton>* mouse = nullptr;
    const settings::SettingsFileStatus* file_status = nullptr;  // absent: the file was read
};

// The panel's notice of a settings file that could not be read at start-up, none when it was.
std::optional<std::string> settings_file_notice(const settings::SettingsFileStatus* status);

inline constexpr float SETTINGS_ITEM_SPACING = 8.0F;
inline constexpr float SETTINGS_SECTION_TITLE_POINTS = 24.0F;

// Everything below the heading's row is the panel's body; `settings_panel_ui` draws both.
void settings_panel_ui(SettingsPanelContext& context);
void settings_save_buttons(SettingsPanelContext& context);
void settings_sections(SettingsPanelContext& context);

// Takes a published save outcome: a failure restores the pre-save `saved_settings` and keeps the
// error's text for the panel.
void apply_save_outcome(SettingsPanelState& state, settings::SettingsSaveOutcome& outcome);

// The section bodies, each given the grid id string of its section.
void general_settings_section(SectionContext& section, std::string_view grid_id);
void keybindings_settings_section(SectionContext& section, std::string_view grid_id);
void navigation_settings_section(SectionContext& section, std::string_view grid_id);
void find_settings_section(SectionContext& section, std::string_view grid_id);
void annotations_settings_section(SectionContext& section, std::string_view grid_id);
void graphics_settings_section(SectionContext& section, std::string_view grid_id);

// The zoom-step field's shown percentage of a factor, and the factor stored for a shown value.
float zoom_step_percent(float factor);
float zoom_step_factor(float percent);

}  // namespace qx::core::ui
