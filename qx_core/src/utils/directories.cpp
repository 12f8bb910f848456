/*
 * Finds the per-user data folder from the environment and derives the program's file paths from
 * it. The folder is worked out on the first call and each path is then built from that kept value,
 * so later changes to the environment have no effect. With no usable folder every path is empty,
 * and callers have to handle that.
 */
#include "utils/directories.hpp"

#include "log/log_facility.hpp"
#include "qx_base/utf8.hpp"

#include <cstdlib>

namespace qx::core::utils {
namespace {

constexpr std::string_view DIRECTORIES_TARGET = "qx_core::utils::directories";

OptionalPath data_file(std::string_view name) {
    const OptionalPath& folder = data_folder();
    if (!folder) {
        return std::nullopt;
    }
    return *folder / name;
}

}  // namespace

OptionalPath data_directory() {
    const auto absolute_env = [](const char* name) -> OptionalPath {
        const char* value = std::getenv(name);
        // The null test must come first. An empty value starts with the terminating zero and so
        // counts as unset, like a relative one: with XDG_DATA_HOME=data and HOME=/home/a the
        // result is /home/a/.local/share/Nimbrel.
        if (value == nullptr || value[0] != '/') {
            return std::nullopt;
        }
        return std::filesystem::path(value);
    };
    if (OptionalPath xdg = absolute_env("XDG_DATA_HOME")) {
        return *xdg / "Nimbrel";
    }
    if (OptionalPath home = absolute_env("HOME")) {
        return *home / ".local" / "share" / "Nimbrel";
    }
    return std::nullopt;
}

// Function-local statics give the thread-safe one-time initialisation.
const OptionalPath& data_folder() {
    static const OptionalPath folder = data_directory();
    return folder;
}

const OptionalPath& settings_file_path() {
    static const OptionalPath path = data_file("Settings.toml");
    return path;
}

const OptionalPath& window_state_path() {
    static const OptionalPath path = data_file("Window.toml");
    return path;
}

const OptionalPath& recent_files_path() {
    static const OptionalPath path = data_file("Recent.txt");
    return path;
}

const OptionalPath& log_file_path() {
    static const OptionalPath path = data_file("Log.txt");
    return path;
}

std::expected<void, FileError> create_parent_directory(const std::filesystem::path& file) {
    // A bare name such as "Log.txt" has no parent and is refused, while "/a/b/Log.txt" gets /a and
    // then /a/b.
    if (!file.has_parent_path()) {
        return std::unexpected(FileError::no_parent_directory());
    }
    std::error_code ec;
    std::filesystem::create_directories(file.parent_path(), ec);
    // The error code decides, not the call's result, which is also false when the folder already
    // exists.
    if (ec) {
        return std::unexpected(FileError::io(ec));
    }
    return {};
}

std::string path_display_text(const std::filesystem::path& path) {
    return base::to_lossy_utf8(path.native());
}

void log_file_error(std::string_view message, const OptionalPath& path, const FileError& error) {
    const auto& logger = log::logger(DIRECTORIES_TARGET);
    // Leaves before any text is built when warnings are switched off.
    if (!logger->should_log(spdlog::level::warn)) {
        return;
    }
    if (path) {
        logger->warn("{} at \"{}\": {}", message, path_display_text(*path), error.text());
    } else {
        logger->warn("{}: {}", message, error.text());
    }
}

}  // namespace qx::core::utils
