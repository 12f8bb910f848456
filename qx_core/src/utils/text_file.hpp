#pragma once
// Whole-file reads and crash-safe whole-file writes of the program's own files.

#include "utils/file_error.hpp"

#include <expected>
#include <filesystem>
#include <string>
#include <string_view>

namespace qx::core::utils {

// Reads the whole file. Fails with Io (not-found kept in the error code so that callers can
// tell a missing file apart), or with Io "stream did not contain valid UTF-8".
std::expected<std::string, FileError> read_utf8_file(const std::filesystem::path& path);

// Replaces the file's contents: writes a temporary file in the same folder, flushes it to disk
// and renames it over `path`, so that a failed or interrupted write leaves the old file whole.
// The parent folder must exist. Fails with Io.
std::expected<void, FileError> replace_file_contents(const std::filesystem::path& path,
                                                     std::string_view contents);

// Writes every byte to the descriptor, repeating interrupted and partial writes; a write that
// takes nothing fails with "failed to write whole buffer".
std::expected<void, std::error_code> write_all(int fd, std::string_view bytes);

}  // namespace qx::core::utils
