/*
 * Reads whole UTF-8 files and replaces files by way of a temporary one, on plain POSIX
 * descriptors. A read checks the file type before and after opening, collects the bytes and
 * validates them at the end. A replacement runs in a fixed order: create the temporary file, copy
 * the permissions, let the writer fill it, flush, take its identity, close, rename. Errors after
 * the temporary file is created remove it again, and the identity returned can be compared with a
 * later file_identity.
 */
#include "utils/text_file.hpp"

#include "qx_base/utf8.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>

#include <fmt/format.h>

namespace qx::core::utils {
namespace {

// Must be called before any other system call, since that could overwrite errno. The generic
// category lets callers compare the code with std::errc values.
std::error_code last_error() { return {errno, std::generic_category()}; }

// Only a regular file is read: opening a FIFO waits for a writer and a device may never end.
// A folder keeps the system's own "Is a directory".
std::optional<FileError> refusal_of(const struct stat& info) {
    if (S_ISREG(info.st_mode)) {
        return std::nullopt;
    }
    if (S_ISDIR(info.st_mode)) {
        return FileError::io(std::make_error_code(std::errc::is_a_directory));
    }
    return FileError::io(std::make_error_code(std::errc::invalid_argument), "not a regular file");
}

// Used both for a path looked up later and for a file just written, so the two results are
// comparable field by field.
FileIdentity identity_of(const struct stat& info) {
    return {static_cast<std::uint64_t>(info.st_dev), static_cast<std::uint64_t>(info.st_ino),
            static_cast<std::int64_t>(info.st_size), static_cast<std::int64_t>(info.st_mtim.tv_sec),
            static_cast<std::int64_t>(info.st_mtim.tv_nsec)};
}

}  // namespace

std::expected<void, std::error_code> write_all(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        // A write may take only part of the bytes; the view then shrinks by that amount and the
        // loop goes on with the rest. Empty input succeeds without a call.
        const ssize_t written = ::write(fd, bytes.data(), bytes.size());
        if (written < 0) {
            if (errno == EINTR) {
                continue;
            }
            return std::unexpected(last_error());
        }
        if (written == 0) {
            // Taking nothing sets no errno, and retrying could loop for ever, so it is turned into
            // an error here.
            return std::unexpected(std::make_error_code(std::errc::io_error));
        }
        bytes.remove_prefix(static_cast<std::size_t>(written));
    }
    return {};
}

std::expected<std::string, FileError> read_utf8_file(const std::filesystem::path& path) {
    // stat follows a symbolic link: a link to a regular file is read like the file.
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0) {
        return std::unexpected(FileError::io(last_error()));
    }
    if (auto refused = refusal_of(info)) {
        return std::unexpected(std::move(*refused));
    }
    // Something else may take the path's place between the stat and the open: O_NONBLOCK keeps
    // the open of a FIFO from waiting, and the descriptor is checked again. A regular file's
    // reads ignore the flag.
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        return std::unexpected(FileError::io(last_error()));
    }
    if (::fstat(fd, &info) != 0) {
        // Saved before the close, which may change errno.
        const std::error_code ec = last_error();
        ::close(fd);
        return std::unexpected(FileError::io(ec));
    }
    if (auto refused = refusal_of(info)) {
        ::close(fd);
        return std::unexpected(std::move(*refused));
    }
    std::string text;
    char buffer[16384];
    // Reads until the end of the file instead of trusting st_size, so a file that grows meanwhile
    // is still read to its end.
    for (;;) {
        const ssize_t got = ::read(fd, buffer, sizeof buffer);
        if (got < 0) {
            if (errno == EINTR) {
                continue;
            }
            const std::error_code ec = last_error();
            ::close(fd);
            return std::unexpected(FileError::io(ec));
        }
        if (got == 0) {
            break;
        }
        text.append(buffer, static_cast<std::size_t>(got));
    }
    ::close(fd);
    // Checked on the whole text, because a multi-byte character may be split between two buffer
    // fills.
    if (!base::is_valid_utf8(text)) {
        return std::unexpected(FileError::io(std::make_error_code(std::errc::illegal_byte_sequence),
                                             "stream did not contain valid UTF-8"));
    }
    return text;
}

std::optional<FileIdentity> file_identity(const std::filesystem::path& path) {
    struct stat info {};
    // Follows symbolic links and accepts any file type; every failure, not only a missing file,
    // gives no identity.
    if (::stat(path.c_str(), &info) != 0) {
        return std::nullopt;
    }
    return identity_of(info);
}

std::expected<FileIdentity, FileError> replace_file_with(const std::filesystem::path& path, const FileWriter& write) {
    static std::atomic<unsigned> counter{0};
    // A symbolic link (settings kept elsewhere by the user) stays a link: its target is replaced.
    std::filesystem::path target = path;
    std::error_code ec;
    if (std::filesystem::is_symlink(path, ec)) {
        if (auto resolved = std::filesystem::canonical(path, ec); !ec) {
            target = std::move(resolved);
        }
    }
    std::filesystem::path temporary = target;
    // The same folder keeps the rename within one file system. The process id separates running
    // instances and the counter separates calls within one: "a.json" in process 42 first gives
    // ".a.json.42-0.tmp".
    temporary.replace_filename(fmt::format(".{}.{}-{}.tmp", target.filename().native(), ::getpid(),
                                           counter.fetch_add(1)));
    // O_EXCL refuses a name that already exists instead of writing into it. The mode is narrowed
    // by the umask and stands when there is no old file to copy from.
    const int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0) {
        return std::unexpected(FileError::io(last_error()));
    }
    // The new file keeps the permissions the user gave the old one.
    if (struct stat old {}; ::stat(target.c_str(), &old) == 0 && S_ISREG(old.st_mode)) {
        (void)::fchmod(fd, old.st_mode & 07777);
    }
    // For failures once the descriptor is closed or given up. Callers pass the error by value, so
    // the unlink cannot disturb it.
    const auto fail = [&](std::error_code ec) {
        ::unlink(temporary.c_str());
        return std::unexpected(FileError::io(ec));
    };
    // The writer only fills the descriptor; closing it stays here, on success and on failure. Its
    // own error is passed on unchanged.
    if (auto written = write(fd); !written) {
        ::close(fd);
        ::unlink(temporary.c_str());
        return std::unexpected(std::move(written.error()));
    }
    // Flushed before the rename, so that the final name does not come to stand for data not yet on
    // disk.
    if (::fsync(fd) != 0) {
        const std::error_code ec = last_error();
        ::close(fd);
        return fail(ec);
    }
    struct stat info {};
    // Taken from the descriptor before the rename, which keeps inode, size and modification time.
    // A stat of the path afterwards could describe a file another process had put there.
    if (::fstat(fd, &info) != 0) {
        const std::error_code ec = last_error();
        ::close(fd);
        return fail(ec);
    }
    // A close can still report a delayed write error, so it is checked before the old file is
    // replaced. The descriptor is not closed a second time.
    if (::close(fd) != 0) {
        return fail(last_error());
    }
    if (::rename(temporary.c_str(), target.c_str()) != 0) {
        return fail(last_error());
    }
    return identity_of(info);
}

std::expected<FileIdentity, FileError> replace_file_contents(const std::filesystem::path& path,
                                                     std::string_view contents) {
    // The writer runs before replace_file_with returns, so capturing the view without copying the
    // contents is enough.
    return replace_file_with(path, [contents](int fd) -> std::expected<void, FileError> {
        if (auto written = write_all(fd, contents); !written) {
            const bool wrote_zero = written.error() == std::errc::io_error;
            return std::unexpected(wrote_zero ? FileError::io(written.error(), "failed to write whole buffer")
                                              : FileError::io(written.error()));
        }
        return {};
    });
}

}  // namespace qx::core::utils
