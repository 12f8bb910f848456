#pragma once
// The recent-files list: most recent first, at most `max_recent_files` entries, kept in
// "Recent.txt" (UTF-8, one path per line) and following outside changes to that file.
//
// Frame flow: the loader calls add_recent_file and the UI removes or clears entries (each sets
// `dirty`); at the end of the frame update_recent_files applies the limit, takes an outside
// change reported by the watcher, and writes the file when the list is dirty.

#include "plugins/vitrel_app/recent_files/recent_file.hpp"
#include "utils/directories.hpp"
#include "utils/file_watcher.hpp"
#include "utils/text_file.hpp"

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <vector>

namespace qx::core::vitrel_app::recent_files {

inline constexpr std::string_view RECENT_FILES_TARGET = "qx_core::plugins::vitrel_app::recent_files";

// The file watcher and the flag its thread sets when "Recent.txt" changed.
struct RecentFilesWatcher {
    std::shared_ptr<std::atomic<bool>> changed;  // shared with the watcher's thread
    std::unique_ptr<utils::FileWatcher> watcher;  // dropping it stops the thread
};

struct RecentFiles {
    std::vector<RecentFile> files;  // most recent first, at most `limit` entries
    std::uint64_t limit = 0;        // the max_recent_files last applied
    bool dirty = false;             // "Recent.txt" must be rewritten at the end of the frame
    std::optional<RecentFilesWatcher> watcher;
    // The file as this list last wrote or read it: a change event that finds the file still so
    // is the program's own write, not an outside change.
    std::optional<utils::FileIdentity> known_file;
};

// The entries of the file text: lines split at "\n" (a "\r" before it dropped), no trimming.
std::vector<RecentFile> parse_recent_files(std::string_view text, std::uint64_t limit);

// Reads the list at `path` (first `limit` entries). A missing file is created empty. Never
// fails: failures are logged ("Failed to load recent files") and give an empty list.
std::vector<RecentFile> load_recent_files_at(const utils::OptionalPath& path, std::uint64_t limit);

// Writes the entries whose path is valid UTF-8 and holds no line feed or carriage return, one
// per line; returns the new file's identity. The others stay in the list in memory only.
std::expected<utils::FileIdentity, utils::FileError> save_recent_files_at(
    const utils::OptionalPath& path, std::span<const RecentFile> files);

// Puts an opened document at the front (an equal path moves rather than repeats), keeps the
// limit, marks the list dirty.
void add_recent_file(RecentFiles& recent, const std::filesystem::path& opened);

// The watcher's callback: a change or removal of the file sets `changed` and wakes the loop.
void on_recent_files_changed(std::atomic<bool>& changed, const std::function<void()>& wake,
                             const std::expected<utils::FileEvent, std::string>& event);

// Start-up: loads the list and starts watching the file (`wake` runs on the watcher's thread).
RecentFiles setup_recent_files_at(const utils::OptionalPath& path, std::uint64_t max_recent_files,
                                  std::function<void()> wake);

// End of a frame: limit, outside change, write. An outside change found while the list is
// dirty is dropped: the in-memory list wins and is written.
void update_recent_files_at(RecentFiles& recent, std::uint64_t max_recent_files,
                            const utils::OptionalPath& path);

}  // namespace qx::core::vitrel_app::recent_files
