/*
 * Turns the kernel's inotify queue into callbacks made from one background thread. create() opens
 * an inotify descriptor and an eventfd, watch() resolves the path to a folder and an optional name
 * and then starts the thread, and run() blocks in poll on both descriptors until the eventfd is
 * written. The destructor does that write and joins. There is no lock: the folder and name are set
 * before the thread starts, and the thread only reads them.
 */
#include "settings/file_watcher.hpp"

#include <poll.h>
#include <sys/eventfd.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <system_error>

namespace qx::core::settings {
namespace {

constexpr std::uint32_t WATCHED_EVENTS = IN_CREATE | IN_MODIFY | IN_CLOSE_WRITE | IN_MOVED_TO |
                                         IN_MOVED_FROM | IN_DELETE | IN_DELETE_SELF | IN_MOVE_SELF;

std::string error_text(int error) { return std::error_code(error, std::generic_category()).message(); }

// The order of the tests decides what a mask with several bits becomes. A rename over the file
// arrives as IN_MOVED_TO and so counts as Modify, not Create.
FileEventKind kind_of(std::uint32_t mask) {
    if (mask & (IN_MODIFY | IN_CLOSE_WRITE | IN_MOVED_TO)) {
        return FileEventKind::Modify;
    }
    if (mask & (IN_DELETE | IN_MOVED_FROM)) {
        return FileEventKind::Remove;
    }
    if (mask & IN_CREATE) {
        return FileEventKind::Create;
    }
    return FileEventKind::Other;
}

}  // namespace

std::expected<std::unique_ptr<FileWatcher>, std::string> FileWatcher::create(FileWatchCallback callback) {
    const int inotify_fd = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    if (inotify_fd < 0) {
        return std::unexpected(error_text(errno));
    }
    const int stop_fd = ::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    if (stop_fd < 0) {
        // Saved first, because close() may overwrite errno.
        const int error = errno;
        ::close(inotify_fd);
        return std::unexpected(error_text(error));
    }
    return std::unique_ptr<FileWatcher>(new FileWatcher(inotify_fd, stop_fd, std::move(callback)));
}

FileWatcher::FileWatcher(int inotify_fd, int stop_fd, FileWatchCallback callback)
    : inotify_fd_(inotify_fd), stop_fd_(stop_fd), callback_(std::move(callback)) {}

// The thread is joined before the descriptors are closed, so it cannot poll a closed or reused
// number. This must not run on the watcher's thread, for example from inside the callback, since a
// thread cannot join itself.
FileWatcher::~FileWatcher() {
    if (thread_.joinable()) {
        const std::uint64_t one = 1;
        (void)::write(stop_fd_, &one, sizeof one);
        thread_.join();
    }
    ::close(inotify_fd_);
    ::close(stop_fd_);
}

std::expected<void, std::string> FileWatcher::watch(const std::filesystem::path& path) {
    // Stays true after run() has returned on an error, so a watcher never restarts; a failed
    // watch() starts no thread and can be tried again.
    if (thread_.joinable()) {
        return std::unexpected(std::string("this watcher already watches a path"));
    }
    std::error_code ec;
    const auto status = std::filesystem::status(path, ec);
    if (std::filesystem::is_directory(status)) {
        folder_ = path;
        file_name_.clear();
    } else if (std::filesystem::is_regular_file(status)) {
        // A bare "a.toml" has an empty parent, which inotify would refuse; events then carry
        // "./a.toml".
        folder_ = path.parent_path().empty() ? std::filesystem::path(".") : path.parent_path();
        file_name_ = path.filename();
    } else {
        return std::unexpected(ec ? ec.message() : "the path is neither a file nor a folder");
    }
    // From here the kernel queues events, so a change made before the thread's first poll is kept.
    if (::inotify_add_watch(inotify_fd_, folder_.c_str(), WATCHED_EVENTS) < 0) {
        return std::unexpected(error_text(errno));
    }
    thread_ = std::thread([this] { run(); });
    return {};
}

void FileWatcher::run() {
    // Room for 16 events with the longest names. A buffer too small for even one event would make
    // read() fail, and the alignment is needed for the cast below.
    alignas(inotify_event) char buffer[16 * (sizeof(inotify_event) + NAME_MAX + 1)];
    pollfd fds[2]{{inotify_fd_, POLLIN, 0}, {stop_fd_, POLLIN, 0}};
    for (;;) {
        if (::poll(fds, 2, -1) < 0) {
            if (errno == EINTR) {
                continue;
            }
            callback_(std::unexpected(error_text(errno)));
            return;
        }
        if (fds[1].revents != 0) {
            return;
        }
        const ssize_t got = ::read(inotify_fd_, buffer, sizeof buffer);
        if (got < 0) {
            if (errno != EAGAIN && errno != EINTR) {
                callback_(std::unexpected(error_text(errno)));
                return;
            }
            continue;
        }
        for (ssize_t offset = 0; offset < got;) {
            const auto* event = reinterpret_cast<const inotify_event*>(buffer + offset);
            offset += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
            if (event->mask & IN_Q_OVERFLOW) {
                callback_(std::unexpected(std::string("too many changes at once; some were not seen")));
                continue;
            }
            // IN_IGNORED is not requested: the kernel adds it when a watch ends, so deleting the
            // folder reports this error twice.
            if (event->mask & (IN_DELETE_SELF | IN_MOVE_SELF | IN_IGNORED)) {
                callback_(std::unexpected("the watched folder " + folder_.string() + " went away"));
                continue;
            }
            // The name is padded with null bytes that len counts, so the view must stop at the
            // first null for the comparison to work.
            const std::string_view name = event->len > 0 ? std::string_view(event->name) : "";
            if (!file_name_.empty() && name != file_name_.native()) {
                continue;
            }
            callback_(FileEvent{kind_of(event->mask), folder_ / name});
        }
    }
}

}  // namespace qx::core::settings
