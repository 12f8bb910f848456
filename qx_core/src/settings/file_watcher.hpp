#pragma once
// Watches files for changes with inotify, on a thread of its own.
//
// A file is watched through its folder, with events filtered by the file's name: a watch on the
// file itself would end when an editor replaces the file by renaming another over it.

#include <expected>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <thread>

namespace qx::core::settings {

enum class FileEventKind {
    Create,  // the file was created empty
    Modify,  // its contents changed: written, or another file renamed over it
    Remove,  // deleted, or renamed away
    Other,
};

struct FileEvent {
    FileEventKind kind;
    std::filesystem::path path;
};

// Called on the watcher's thread with an event, or with the text of an error of the watcher.
using FileWatchCallback = std::function<void(const std::expected<FileEvent, std::string>&)>;

class FileWatcher {
public:
    // Starts the watcher's thread. Fails with the system's error text.
    static std::expected<std::unique_ptr<FileWatcher>, std::string> create(FileWatchCallback callback);

    // Stops the thread; no callback runs after the destructor returns.
    ~FileWatcher();
    FileWatcher(const FileWatcher&) = delete;
    FileWatcher& operator=(const FileWatcher&) = delete;

    // Reports the changes of one existing file (or of every entry of an existing folder), not
    // recursively. Call before events are expected; one path per watcher.
    std::expected<void, std::string> watch(const std::filesystem::path& path);

private:
    FileWatcher(int inotify_fd, int stop_fd, FileWatchCallback callback);
    void run();

    int inotify_fd_;
    int stop_fd_;
    FileWatchCallback callback_;  // used by the watcher's thread only
    // Set by watch() before the first event can name them; read by the watcher's thread.
    std::filesystem::path folder_;
    std::filesystem::path file_name_;  // empty: every entry of the folder
    std::thread thread_;
};

}  // namespace qx::core::settings
