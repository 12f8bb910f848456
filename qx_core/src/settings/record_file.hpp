#pragma once
// Loading a file that holds one record of the program's own ("Settings.toml", "Window.toml"):
// read and parse it, or write the default record where there is no file yet.

#include "utils/directories.hpp"
#include "settings/expected.hpp"
#include "utils/file_error.hpp"
#include "utils/text_file.hpp"

#include <expected>
#include <filesystem>
#include <optional>
#include <string_view>

namespace qx::core::settings {

// How a record of type T is kept in its file. T{} is the default record.
template <typename T>
struct RecordFile {
    std::string_view load_failure;  // the message of the load's warning: "Failed to load ..."
    std::expected<T, utils::FileError> (*parse)(std::string_view text);
    // Writes the whole record, creating missing folders first.
    std::expected<void, utils::FileError> (*write)(const std::filesystem::path& path, const T& record);
};

// The record in the file at `path`. A missing file is written with the default record, which
// is then the result. Any failure (no path, a file that cannot be read or parsed, a first write
// that fails) is logged by log_file_error with `load_failure` and gives none; an existing file
// is never written here.
template <typename T>
std::expected<T, utils::FileError> load_or_create_record_or_error(const utils::OptionalPath& path,
                                                                  const RecordFile<T>& file);

template <typename T>
std::optional<T> load_or_create_record(const utils::OptionalPath& path, const RecordFile<T>& file) {
    auto loaded = load_or_create_record_or_error(path, file);
    if (!loaded) return std::nullopt;
    return std::move(*loaded);
}

// load_or_create_record, giving the logged failure instead of none.
template <typename T>
std::expected<T, utils::FileError> load_or_create_record_or_error(const utils::OptionalPath& path,
                                                                  const RecordFile<T>& file) {
    const auto loaded = [&]() -> std::expected<T, utils::FileError> {
        if (!path) {
            return std::unexpected(utils::FileError::path_not_found());
        }
        auto text = utils::read_utf8_file(*path);
        if (!text && text.error().is_not_found()) {
            T defaults{};
            return transform(file.write(*path, defaults), [&] { return defaults; });
        }
        if (!text) {
            return std::unexpected(text.error());
        }
        return file.parse(*text);
    }();
    if (!loaded) utils::log_file_error(file.load_failure, path, loaded.error());
    return loaded;
}

}  // namespace qx::core::settings
