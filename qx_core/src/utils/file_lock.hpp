#pragma once
// An advisory lock between the program's instances over one of their shared files: held on a
// lock file of its own beside it (the file itself is replaced by rename, so its own descriptor
// would lock an old copy). Taking it never waits for ever: after `patience` the caller goes on
// without it (a holder that hangs must not hang the frame).
//
//   const utils::FileLock lock = utils::FileLock::beside(recent_path, std::chrono::seconds(1));
//   ... read, merge and replace the file ...

#include <chrono>
#include <filesystem>

namespace qx::core::utils {

class FileLock {
public:
    // The exclusive lock on "<path>.lock" (created when missing), or an empty lock when it cannot
    // be had within `patience` or the lock file cannot be opened.
    static FileLock beside(const std::filesystem::path& path, std::chrono::milliseconds patience);

    FileLock(FileLock&& other) noexcept;
    FileLock& operator=(FileLock&&) = delete;
    FileLock(const FileLock&) = delete;
    ~FileLock();  // releases the lock

    bool held() const { return fd_ >= 0; }

private:
    explicit FileLock(int fd) : fd_(fd) {}
    int fd_ = -1;
};

}  // namespace qx::core::utils
