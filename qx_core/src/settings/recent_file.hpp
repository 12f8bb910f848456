#pragma once
// One entry of the recent-files list: the document's path and its display texts.

#include <filesystem>
#include <optional>
#include <string>

namespace qx::core::settings {

struct RecentFile {
    std::filesystem::path path;                 // exactly as requested or read (bytes)
    std::string path_text;                      // the whole path as display text
    std::optional<std::string> parent_text;     // the parent folder; none without a parent
    std::optional<std::string> file_name_text;  // the final name; none without one
};

// Builds an entry: the display texts are the lossy UTF-8 forms put into left-to-right display
// order. Never fails; touches no file.
RecentFile recent_file_from_path(std::filesystem::path path);

// Path equality of the list: component by component, byte for byte; repeated separators, a
// trailing separator and "." components after the first do not count; ".." is not resolved.
bool same_recent_path(const std::filesystem::path& a, const std::filesystem::path& b);

}  // namespace qx::core::settings
