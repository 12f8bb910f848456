#pragma once
// The per-user data folder and the paths of the program's files in it, the folder creation
// every writer does first, and the one routine that logs a failed file operation.
//
// The folder is $XDG_DATA_HOME (when set and absolute), else $HOME/.local/share, joined with
// "Nimbrel". It and the four file paths are computed once, on first use, and kept for the run;
// a value found absent stays absent. Nothing creates the folder up front.

#include "utils/file_error.hpp"

#include <expected>
#include <filesystem>
#include <optional>
#include <string_view>

namespace qx::core::utils {

using OptionalPath = std::optional<std::filesystem::path>;

// Computes the data folder from the environment (not kept; see data_folder()).
OptionalPath data_directory();

// The once-kept data folder and file paths. Thread-safe; read-only after the first use.
const OptionalPath& data_folder();
const OptionalPath& settings_file_path();  // "Settings.toml"
const OptionalPath& window_state_path();   // "Window.toml"
const OptionalPath& recent_files_path();   // "Recent.txt"
const OptionalPath& log_file_path();       // "Log.txt"

// Creates the parent folder of `file` with every missing ancestor; existing folders are fine.
std::expected<void, FileError> create_parent_directory(const std::filesystem::path& file);

// Logs one warning (target qx_core::utils::directories):
//   `message` at "path": error    or, without a path,    `message`: error
void log_file_error(std::string_view message, const OptionalPath& path, const FileError& error);

// A path as display text: bytes that are not UTF-8 become U+FFFD.
std::string path_display_text(const std::filesystem::path& path);

}  // namespace qx::core::utils
