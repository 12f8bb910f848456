#pragma once
// "Settings.toml": read once at start-up (written with the defaults when missing), written
// whole when the user saves. Failures are logged and leave the program on the defaults.

#include "settings/app_settings.hpp"
#include "utils/directories.hpp"

#include <expected>
#include <filesystem>
#include <optional>
#include <string>

namespace qx::core::settings {

inline constexpr std::string_view SETTINGS_TARGET = "qx_core::plugins::vitrel_app::settings";

// The command to write the current settings to the file (sent through Action<SaveAppSettings>).
struct SaveAppSettings {};

// Parses the text of a settings file into a record (not yet normalised).
std::expected<AppSettings, utils::FileError> parse_settings_text(std::string_view text);

// An existing settings file that could not be read at start-up: the run goes on with the
// defaults, and the file is kept aside (keep_unreadable_settings_file) before a save replaces it.
struct UnreadableSettingsFile {
    std::string reason;                           // the error's text
    std::optional<std::filesystem::path> backup;  // where the file was kept, once it was
};

// The resource of the settings file's state since start-up: whether it could not be read.
struct SettingsFileStatus {
    std::optional<UnreadableSettingsFile> unreadable;
};

struct LoadedSettings {
    AppSettings settings;  // normalised
    SettingsFileStatus status;
};

// Reads the settings file at `path`; never fails: every failure is logged and gives the
// defaults. A missing file is created with the defaults. A file that exists but cannot be read
// or parsed is reported in `status`.
LoadedSettings read_settings_at(const utils::OptionalPath& path);
// read_settings_at's settings.
AppSettings load_settings_at(const utils::OptionalPath& path);
// read_settings_at(settings_file_path()).
LoadedSettings load_settings();

// Keeps the unreadable file at `path` as a copy beside it, "Settings.toml.bak" (or ".bak.1" to
// ".bak.99" when that is taken; an existing backup is never replaced), logs the backup's path and
// records it in `unreadable`. Nothing to keep (the file is gone or not a regular file) is success.
std::expected<void, utils::FileError> keep_unreadable_settings_file(const std::filesystem::path& path,
                                                                    UnreadableSettingsFile& unreadable);

// Writes the whole record, creating missing folders first. The old file is replaced only once
// the new text is completely on disk.
std::expected<void, utils::FileError> write_settings_file(const std::filesystem::path& path,
                                                          const AppSettings& settings);

// The save step of store_settings: writes and logs "Saved settings to ..." or the failure, and
// gives the outcome.
// When `status` says the file could not be read and it was not kept yet, it is kept aside first;
// a failure to keep it is a failed save, and the file stays as it was.
std::expected<void, utils::FileError> save_settings_at(const utils::OptionalPath& path, const AppSettings& settings,
                                                       SettingsFileStatus* status = nullptr);

}  // namespace qx::core::settings
