#pragma once
// The main menu: the popup of the toolbar's menu button. Entries, top to bottom: "Open" (the
// file dialog, with its key cap), "Settings" (opens the settings panel, with its key cap),
// "About", "Logs" (the log file in the desktop's handler) and the "Recent" submenu (the recent
// files, "Clear"). Choosing an entry performs it and closes the whole menu in the same frame.

#include "loading/load_request.hpp"
#include "qx_gui/kit/widget.hpp"
#include "settings/app_settings.hpp"
#include "settings/recent_files.hpp"
#include "ui/ui_state.hpp"
#include "utils/action.hpp"
#include "utils/directories.hpp"

#include <expected>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace qx::core::ui {

inline constexpr std::string_view TOOLBAR_TARGET = "qx_core::plugins::vitrel_app::ui::toolbar";

// What the menu borrows besides UiState and the settings; null where absent.
struct MainMenuCaptures {
    utils::Action<loading::PickDocument>* pick_document = nullptr;
    utils::Action<loading::LoadDocument>* load_document = nullptr;
    settings::RecentFiles* recent_files = nullptr;
    const utils::OptionalPath* log_path = nullptr;  // none: no data folder
    std::function<void(std::filesystem::path)> show_log_file;  // starts the log-file task
};

// The menu's contents (inside its popup).
void main_menu(UiState& state, const settings::AppSettings& settings, MainMenuCaptures& captures);
// The "Recent" submenu's contents.
void recent_files_menu(settings::RecentFiles& recent, utils::Action<loading::LoadDocument>* load_document);

// A recent file's button text: the file name cut to 60 characters ("…" last), then the folder
// cut to 40 ("…" first) when there is one; the whole path when there is no file name.
// Characters are Unicode scalar values.
struct RecentFileLabel {
    std::string name;
    std::optional<std::string> folder;
};
RecentFileLabel recent_file_label(const settings::RecentFile& file);
// `text` cut to at most `limit` scalars: the first limit − 1 and "…", or "…" and the last
// limit − 1.
std::string shorten_end(std::string_view text, std::size_t limit);
std::string shorten_start(std::string_view text, std::size_t limit);

// The log-file task's body: the file in the desktop's handler (xdg-open, one argument); a
// failure is a warning "Failed to show log file: " with the opener's error, and that text.
std::expected<void, std::string> show_log_file(const std::filesystem::path& path);
// Runs show_log_file detached on the async-compute pool; a failure's text goes to `failed`.
void spawn_show_log_file(std::filesystem::path path, std::function<void(std::string)> failed = {});

// A menu row with a key cap, in two steps: `begin` lays the row out over a background that
// `end` paints once every entry is laid out, when the row is made clickable `width` wide (the
// widest entry), key cap included. Both draw into the menu's two draw-list channels: contents
// on 1, backgrounds on 0.
struct ShortcutRow {
    ImRect rect;
};
ShortcutRow menu_shortcut_row_begin(std::string_view text, const settings::Keybinding& keybinding);
gui::kit::Response menu_shortcut_row_end(const ShortcutRow& row, float width, gui::kit::WidgetId id);

}  // namespace qx::core::ui
