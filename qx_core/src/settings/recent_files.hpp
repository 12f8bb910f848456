#pragma once
// The recent-files list: most recent first, at most `max_recent_files` entries, kept in
// "Recent.txt" (UTF-8, one path per line) and following outside changes to that file.
//
// Frame flow: the loader calls add_recent_file and the UI removes or clears entries (each sets
// `dirty`); at the end of the frame update_recent_files applies the limit, merges an outside
// change reported by the watcher, and writes the file when the list is dirty.
//
// Merge: an outside change (another instance wrote the file) and the program's own changes of
// the same frame both survive. The file's list is the base; the entries the program removed
// since the list last matched the file leave it, the paths it added go to the front, then the
// limit applies. With no own change the merge is the file's list.

#include "settings/file_watcher.hpp"
#include "settings/recent_file.hpp"
#include "utils/directories.hpp"
#include "utils/text_file.hpp"

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace qx::core::settings {

inline constexpr std::string_view RECENT_FILES_TARGET = "qx_core::plugins::vitrel_app::recent_files";

// The file watcher and the flag its thread sets when "Recent.txt" changed.
struct RecentFilesWatcher {
    std::shared_ptr<std::atomic<bool>> changed;  // shared with the watcher's thread
    std::unique_ptr<settings::FileWatcher> watcher;  // dropping it stops the thread
};

struct RecentFiles {
    std::vector<RecentFile> files;  // most recent first, at most `limit` entries
    std::uint64_t limit = 0;        // the max_recent_files last applied
    bool dirty = false;             // "Recent.txt" must be rewritten at the end of the frame
    std::optional<RecentFilesWatcher> watcher;
    // The file as this list last wrote or read it: a change event that finds the file still so
    // is the program's own write, not an outside change.
    std::optional<utils::FileIdentity> known_file;
    // The list's paths when it last matched the file (read or written): one of them missing from
    // `files` was removed by the program. Entries cut by the limit leave it too, as they were
    // not removed by anyone.
    std::vector<std::filesystem::path> synced;
    // The paths add_recent_file put at the front since the list last matched the file.
    std::vector<std::filesystem::path> added;
    // The text this list last wrote to the file. The file's identity cannot tell every outside
    // write (a freed inode is reused within one tick of the file system's clock): before a write,
    // a file that holds any other text is merged first.
    std::optional<std::string> written_text;
};

// The entries of the file text: lines split at "\n" (a "\r" before it dropped), no trimming.
std::vector<RecentFile> parse_recent_files(std::string_view text, std::uint64_t limit);

// Reads the list at `path` (first `limit` entries). A missing file is created empty. Never
// fails: failures are logged ("Failed to load recent files") and give an empty list.
std::vector<RecentFile> load_recent_files_at(const utils::OptionalPath& path, std::uint64_t limit);

// The file text of the entries: those whose path is valid UTF-8 and holds no line feed or
// carriage return, one per line.
std::string recent_files_text(std::span<const RecentFile> files);

// Writes the entries whose path is valid UTF-8 and holds no line feed or carriage return, one
// per line; returns the new file's identity. The others stay in the list in memory only.
std::expected<utils::FileIdentity, utils::FileError> save_recent_files_at(
    const utils::OptionalPath& path, std::span<const RecentFile> files);

// Puts an opened document at the front (an equal path moves rather than repeats), keeps the
// limit, marks the list dirty and notes the path as the program's own addition.
void add_recent_file(RecentFiles& recent, const std::filesystem::path& opened);

// The watcher's callback: a change or removal of the file sets `changed` and wakes the loop.
void on_recent_files_changed(std::atomic<bool>& changed, const std::function<void()>& wake,
                             const std::expected<settings::FileEvent, std::string>& event);

// Start-up: loads the list and starts watching the file (`wake` runs on the watcher's thread).
RecentFiles setup_recent_files_at(const utils::OptionalPath& path, std::uint64_t max_recent_files,
                                  std::function<void()> wake);

// End of a frame: limit, outside change, write. An outside change is merged with the program's
// own changes (see the top of this file); a file that cannot be read counts as an empty list. The
// write holds the lock the instances share ("Recent.txt.lock") and first merges a file that does
// not hold what the list last wrote, whether or not the watcher has reported the change yet.
// Entries the file cannot hold keep their places in memory.
void update_recent_files_at(RecentFiles& recent, std::uint64_t max_recent_files,
                            const utils::OptionalPath& path);

}  // namespace qx::core::settings
