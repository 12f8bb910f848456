#pragma once
// Whole-file reads and crash-safe whole-file writes of the program's own files.

#include "utils/file_error.hpp"

#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace qx::core::utils {

// What tells one state of a file from another: which file (device, inode), its size and
// modification time. A file replaced by rename, appended to or rewritten gets a new identity.
struct FileIdentity {
    std::uint64_t device = 0;
    std::uint64_t inode = 0;
    std::int64_t size = 0;
    std::int64_t modified_seconds = 0;
    std::int64_t modified_nanoseconds = 0;
    bool operator==(const FileIdentity&) const = default;
};

// The identity of the file at `path` now; none when it cannot be looked at (missing).
std::optional<FileIdentity> file_identity(const std::filesystem::path& path);

// Reads the whole file. Fails with Io (not-found kept in the error code so that callers can
// tell a missing file apart), or with Io "stream did not contain valid UTF-8". A path that is
// not a regular file (after following symbolic links) is never opened for reading: a folder
// fails with Io "Is a directory", a FIFO, device or socket with Io "not a regular file".
std::expected<std::string, FileError> read_utf8_file(const std::filesystem::path& path);

// Replaces the file's contents: writes a temporary file in the same folder, flushes it to disk
// and renames it over `path`, so that a failed or interrupted write leaves the old file whole.
// The parent folder must exist. A symbolic link at `path` stays: its target is replaced. The new
// file keeps the old one's permissions. Gives the identity of the new file; fails with Io.
std::expected<FileIdentity, FileError> replace_file_contents(const std::filesystem::path& path,
                                                     std::string_view contents);

// What replace_file_with writes: the new contents, into the open temporary file `fd`.
using FileWriter = std::function<std::expected<void, FileError>(int fd)>;

// replace_file_contents with the contents streamed by `write`; a failing writer's error is the
// result, and the temporary file is removed.
std::expected<FileIdentity, FileError> replace_file_with(const std::filesystem::path& path, const FileWriter& write);

// Writes every byte to the descriptor, repeating interrupted and partial writes; a write that
// takes nothing fails with "failed to write whole buffer".
std::expected<void, std::error_code> write_all(int fd, std::string_view bytes);

}  // namespace qx::core::utils
