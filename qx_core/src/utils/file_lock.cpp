/*
 * Takes an exclusive advisory lock on a companion file, "Settings.toml.lock" for "Settings.toml",
 * and holds it for the object's lifetime.
 */
#include "utils/file_lock.hpp"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <thread>
#include <utility>

namespace qx::core::utils {

FileLock FileLock::beside(const std::filesystem::path& path, std::chrono::milliseconds patience) {
    std::filesystem::path lock_path = path;
    lock_path += ".lock";
    const int fd = ::open(lock_path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NONBLOCK, 0600);
    if (fd < 0) return FileLock(-1);
    const auto deadline = std::chrono::steady_clock::now() + patience;
    for (;;) {
        if (::flock(fd, LOCK_EX | LOCK_NB) == 0) return FileLock(fd);
        // Tested after an attempt, so even zero patience tries once; errors other than a held lock
        // or an interruption end the wait.
        if ((errno != EWOULDBLOCK && errno != EINTR) || std::chrono::steady_clock::now() >= deadline) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ::close(fd);
    return FileLock(-1);
}

// The source is left with -1, so its destructor closes nothing.
FileLock::FileLock(FileLock&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}

FileLock::~FileLock() {
    if (fd_ >= 0) ::close(fd_);  // closing the last descriptor of the open file releases the lock
}

}  // namespace qx::core::utils
