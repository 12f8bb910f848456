#include "settings/recent_files.hpp"

#include "log/log_facility.hpp"
#include "qx_base/utf8.hpp"
#include "utils/file_lock.hpp"

#include <algorithm>
#include <chrono>

namespace qx::core::settings {
namespace {

// How long a write waits for another instance's read-merge-write of the file.
constexpr std::chrono::milliseconds LOCK_PATIENCE{1000};

bool listed(std::span<const std::filesystem::path> paths, const std::filesystem::path& path) {
    return std::any_of(paths.begin(), paths.end(),
                       [&](const std::filesystem::path& other) { return same_recent_path(other, path); });
}

bool listed(std::span<const RecentFile> files, const std::filesystem::path& path) {
    return std::any_of(files.begin(), files.end(),
                       [&](const RecentFile& file) { return same_recent_path(file.path, path); });
}

void truncate_to_limit(std::vector<RecentFile>& files, std::uint64_t limit) {
    if (files.size() > limit) {
        files.resize(static_cast<std::size_t>(limit));
    }
}

// Cuts the list to its limit. A cut entry is not one the program removed: it leaves `synced`,
// so that a merge keeps it where the file still lists it (and the limit decides again).
void apply_limit(RecentFiles& recent) {
    for (std::size_t i = static_cast<std::size_t>(std::min<std::uint64_t>(recent.limit, recent.files.size()));
         i < recent.files.size(); ++i) {
        std::erase_if(recent.synced, [&](const std::filesystem::path& path) {
            return same_recent_path(path, recent.files[i].path);
        });
    }
    truncate_to_limit(recent.files, recent.limit);
}

// The list now matches the file: own changes from here on are measured against it.
void mark_synced(RecentFiles& recent) {
    recent.synced.clear();
    for (const RecentFile& file : recent.files) {
        recent.synced.push_back(file.path);
    }
    recent.added.clear();
}

// A path the file can hold: valid UTF-8 without a line feed or carriage return, which would
// read back as other lines or other paths.
bool writable(const RecentFile& file) {
    const std::string& path = file.path.native();
    return base::is_valid_utf8(path) && path.find_first_of("\n\r") == std::string::npos;
}

// The list after an outside change: the program's own additions (in list order), then the
// file's entries less those the program removed and those it added; the entries the file cannot
// hold go back to their places; then the limit.
std::vector<RecentFile> merged_list(std::vector<RecentFile> from_file, const RecentFiles& recent) {
    std::vector<RecentFile> merged;
    for (const RecentFile& file : recent.files) {
        if (listed(recent.added, file.path)) {
            merged.push_back(file);
        }
    }
    const std::size_t own = merged.size();
    for (RecentFile& file : from_file) {
        const bool removed = listed(recent.synced, file.path) && !listed(recent.files, file.path);
        const bool moved_to_front = listed(std::span(merged.data(), own), file.path);
        if (!removed && !moved_to_front) {
            merged.push_back(std::move(file));
        }
    }
    for (std::size_t i = 0; i < recent.files.size(); ++i) {
        const RecentFile& file = recent.files[i];
        if (!writable(file) && !listed(recent.added, file.path)) {
            merged.insert(merged.begin() + static_cast<std::ptrdiff_t>(std::min(i, merged.size())), file);
        }
    }
    truncate_to_limit(merged, recent.limit);
    return merged;
}

}  // namespace

std::vector<RecentFile> parse_recent_files(std::string_view text, std::uint64_t limit) {
    std::vector<RecentFile> files;
    std::size_t pos = 0;
    while (pos < text.size() && files.size() < limit) {
        std::size_t end = text.find('\n', pos);
        const std::size_t next = end == std::string_view::npos ? text.size() : end + 1;
        std::string_view line = text.substr(pos, (end == std::string_view::npos ? text.size() : end) - pos);
        if (end != std::string_view::npos && line.ends_with('\r')) {
            line.remove_suffix(1);
        }
        files.push_back(recent_file_from_path(std::filesystem::path(std::string(line))));
        pos = next;
    }
    return files;
}

std::vector<RecentFile> load_recent_files_at(const utils::OptionalPath& path, std::uint64_t limit) {
    const auto loaded = [&]() -> std::expected<std::vector<RecentFile>, utils::FileError> {
        if (!path) {
            return std::unexpected(utils::FileError::path_not_found());
        }
        auto text = utils::read_utf8_file(*path);
        if (!text && text.error().is_not_found()) {
            if (auto saved = save_recent_files_at(path, {}); !saved) {
                return std::unexpected(saved.error());
            }
            return std::vector<RecentFile>{};
        }
        if (!text) {
            return std::unexpected(text.error());
        }
        return parse_recent_files(*text, limit);
    }();
    if (!loaded) {
        utils::log_file_error("Failed to load recent files", path, loaded.error());
        return {};
    }
    return *loaded;
}

std::expected<utils::FileIdentity, utils::FileError> save_recent_files_at(
    const utils::OptionalPath& path, std::span<const RecentFile> files) {
    if (!path) {
        return std::unexpected(utils::FileError::path_not_found());
    }
    if (auto created = utils::create_parent_directory(*path); !created) {
        return std::unexpected(created.error());
    }
    return utils::replace_file_contents(*path, recent_files_text(files));
}

std::string recent_files_text(std::span<const RecentFile> files) {
    std::string text;
    for (const RecentFile& file : files) {
        if (writable(file)) {
            text += file.path.native();
            text += '\n';
        }
    }
    return text;
}

void add_recent_file(RecentFiles& recent, const std::filesystem::path& opened) {
    auto& files = recent.files;
    const auto same = std::find_if(files.begin(), files.end(), [&](const RecentFile& file) {
        return same_recent_path(file.path, opened);
    });
    if (same != files.end()) {
        files.erase(same);
    }
    files.insert(files.begin(), recent_file_from_path(opened));
    recent.added.push_back(opened);
    apply_limit(recent);
    recent.dirty = true;
}

void on_recent_files_changed(std::atomic<bool>& changed, const std::function<void()>& wake,
                             const std::expected<settings::FileEvent, std::string>& event) {
    if (!event) {
        log::logger(RECENT_FILES_TARGET)->error("Recent files watcher error: {}", event.error());
        return;
    }
    if (event->kind == settings::FileEventKind::Modify || event->kind == settings::FileEventKind::Remove) {
        changed.store(true);
        if (wake) {
            wake();
        }
    }
}

RecentFiles setup_recent_files_at(const utils::OptionalPath& path, std::uint64_t max_recent_files,
                                  std::function<void()> wake) {
    RecentFiles recent;
    recent.limit = max_recent_files;
    if (path) {
        recent.known_file = utils::file_identity(*path);
    }
    recent.files = load_recent_files_at(path, max_recent_files);
    mark_synced(recent);
    const auto& logger = log::logger(RECENT_FILES_TARGET);
    if (!path) {
        logger->error("Failed to get recent files file path to create a file watcher");
        return recent;
    }
    if (!recent.known_file) {
        recent.known_file = utils::file_identity(*path);  // the empty file the load created
    }
    auto changed = std::make_shared<std::atomic<bool>>(false);
    auto watcher = settings::FileWatcher::create(
        [changed, wake = std::move(wake)](const std::expected<settings::FileEvent, std::string>& event) {
            on_recent_files_changed(*changed, wake, event);
        });
    if (!watcher) {
        logger->error("Failed to create recent files file watcher: {}", watcher.error());
        return recent;
    }
    if (auto watching = (*watcher)->watch(*path); !watching) {
        logger->error("Failed to start watching recent files file: {}", watching.error());
        return recent;
    }
    recent.watcher = RecentFilesWatcher{std::move(changed), std::move(*watcher)};
    return recent;
}

void update_recent_files_at(RecentFiles& recent, std::uint64_t max_recent_files,
                            const utils::OptionalPath& path) {
    if (max_recent_files != recent.limit) {
        recent.limit = max_recent_files;
        apply_limit(recent);
        recent.dirty = true;
    }

    if (recent.watcher && recent.watcher->changed->exchange(false) && path) {
        const std::optional<utils::FileIdentity> now = utils::file_identity(*path);
        if (!now || now != recent.known_file) {
            std::vector<RecentFile> from_file = load_recent_files_at(path, recent.limit);
            std::vector<std::filesystem::path> file_paths;
            for (const RecentFile& file : from_file) file_paths.push_back(file.path);
            recent.files = merged_list(std::move(from_file), recent);
            // The identity from before the read: a change during the read is seen again.
            recent.known_file = now ? now : utils::file_identity(*path);
            if (recent.dirty) {
                // Own changes still to be written: they stay own changes against the file as read,
                // so that a merge before the write keeps them.
                recent.synced = std::move(file_paths);
            } else {
                mark_synced(recent);
            }
        }
    }

    if (recent.dirty) {
        recent.dirty = false;
        // Another instance may have replaced the file since this list last wrote it, its watcher
        // event still on the way: under the lock the writers share, a file that holds other text
        // than this list last wrote is merged in first, so the write keeps its entries.
        std::optional<utils::FileLock> lock;
        if (path) {
            lock.emplace(utils::FileLock::beside(*path, LOCK_PATIENCE));
            auto text = utils::read_utf8_file(*path);
            if (text && recent.written_text != *text) {
                recent.files = merged_list(parse_recent_files(*text, recent.limit), recent);
            } else if (!text && text.error().is_not_found() && recent.written_text) {
                recent.files = merged_list({}, recent);  // removed by someone else since
            }
        }
        auto saved = save_recent_files_at(path, recent.files);
        mark_synced(recent);
        if (!saved) {
            utils::log_file_error("Failed to save recent files", path, saved.error());
            return;
        }
        recent.known_file = *saved;
        recent.written_text = recent_files_text(recent.files);
    }
}

}  // namespace qx::core::settings
