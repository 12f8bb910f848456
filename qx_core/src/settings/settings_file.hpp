#pragma once
// "Settings.toml": read once at start-up (written with the defaults when missing), written
// whole when the user saves. Failures are logged and leave the program on the defaults.

#include "settings/app_settings.hpp"
#include "utils/directories.hpp"

#include <expected>
#include <filesystem>

namespace qx::core::settings {

inline constexpr std::string_view SETTINGS_TARGET = "qx_core::plugins::vitrel_app::settings";

// The command to write the current settings to the file (sent through Action<SaveAppSettings>).
struct SaveAppSettings {};

// Parses the text of a settings file into a record (not yet normalised).
std::expected<AppSettings, utils::FileError> parse_settings_text(std::string_view text);

// Reads the settings file at `path`; never fails: every failure is logged and gives the
// defaults. A missing file is created with the defaults. The result is normalised.
AppSettings load_settings_at(const utils::OptionalPath& path);
// load_settings_at(settings_file_path()).
AppSettings load_settings();

// Writes the whole record, creating missing folders first. The old file is replaced only once
// the new text is completely on disk.
std::expected<void, utils::FileError> write_settings_file(const std::filesystem::path& path,
                                                          const AppSettings& settings);

// The save step of store_settings: writes and logs "Saved settings to ..." or the failure, and
// gives the outcome.
std::expected<void, utils::FileError> save_settings_at(const utils::OptionalPath& path, const AppSettings& settings);

}  // namespace qx::core::settings
