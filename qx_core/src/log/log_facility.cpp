/*
 * Keeps one spdlog logger per target in a process-wide registry and connects them to one output.
 * set_up_logging opens the file, wraps it in a sink and installs it; without a file it installs no
 * output and reports the failure. Loggers asked for earlier exist without sinks and are given the
 * output at installation, while later ones take it from the registry when they are made.
 */
#include "log/log_facility.hpp"

#include "log/log_file_sink.hpp"
#include "log/log_filter.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <map>
#include <mutex>

#include <spdlog/spdlog.h>

namespace qx::core::log {
namespace {

struct Registry {
    std::mutex mutex;  // guards every member
    std::map<std::string, std::shared_ptr<spdlog::logger>, std::less<>> loggers;
    std::shared_ptr<spdlog::sinks::sink> output;
    bool installed = false;
};

// Built on the first call, so a logger can be taken even while other static objects are being
// initialised.
Registry& registry() {
    static Registry instance;
    return instance;
}

std::shared_ptr<spdlog::logger> make_logger(std::string_view target,
                                            const std::shared_ptr<spdlog::sinks::sink>& output) {
    auto created = output ? std::make_shared<spdlog::logger>(std::string(target), output)
                          : std::make_shared<spdlog::logger>(std::string(target));
    created->set_level(level_for_target(target));
    // No event level triggers a flush; the file sink writes each line directly and its flush does
    // nothing.
    created->flush_on(spdlog::level::off);
    return created;
}

}  // namespace

// std::map does not move its nodes on insertion and nothing is erased, so the returned reference
// outlives the lock.
const std::shared_ptr<spdlog::logger>& logger(std::string_view target) {
    Registry& r = registry();
    std::lock_guard lock(r.mutex);
    // std::less<> lets the lookup compare the string_view itself; a std::string is built only for
    // a new target.
    auto found = r.loggers.find(target);
    if (found == r.loggers.end()) {
        found = r.loggers.emplace(std::string(target), make_logger(target, r.output)).first;
    }
    return found->second;
}

std::expected<int, utils::FileError> open_log_file(const utils::OptionalPath& path) {
    if (!path) {
        return std::unexpected(utils::FileError::path_not_found());
    }
    const auto not_regular = [] {
        return utils::FileError::io(std::make_error_code(std::errc::invalid_argument), "not a regular file");
    };
    // O_NONBLOCK: opening a FIFO for writing would wait for a reader, holding up the start for
    // ever. Emptied only once the descriptor is known to be a regular file.
    const auto open_file = [&] {
        return ::open(path->c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC | O_NONBLOCK, 0666);
    };
    int fd = open_file();
    if (fd < 0 && errno == ENOENT) {
        if (auto created = utils::create_parent_directory(*path); !created) {
            return std::unexpected(created.error());
        }
        fd = open_file();
    }
    if (fd < 0) {
        // A FIFO without a reader.
        if (errno == ENXIO) return std::unexpected(not_regular());
        return std::unexpected(utils::FileError::io(std::error_code(errno, std::generic_category())));
    }
    struct stat info {};
    // A FIFO that has a reader opens without error and is caught here.
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        ::close(fd);
        return std::unexpected(not_regular());
    }
    if (::ftruncate(fd, 0) != 0) {
        // errno is saved first because close may overwrite it.
        const std::error_code error(errno, std::generic_category());
        ::close(fd);
        return std::unexpected(utils::FileError::io(error));
    }
    (void)::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    return fd;
}

void install_log_output(std::shared_ptr<spdlog::sinks::sink> output) {
    Registry& r = registry();
    {
        std::lock_guard lock(r.mutex);
        QX_ASSERT(!r.installed, "a global default trace dispatcher has already been set");
        r.installed = true;
        r.output = output;
        for (auto& [target, existing] : r.loggers) {
            existing->sinks().clear();
            if (output) {
                existing->sinks().push_back(output);
            }
        }
    }
    // Stands outside the locked block because logger takes the same mutex, which is not recursive,
    // and would deadlock.
    spdlog::set_default_logger(logger(""));
}

void set_up_logging(const utils::OptionalPath& path) {
    base::set_panic_hook(log_panic_hook);
    auto fd = open_log_file(path);
    if (fd) {
        install_log_output(std::make_shared<LogFileSink>(*fd));
        return;
    }
    // Installing null still marks the log as installed and leaves the loggers without sinks.
    install_log_output(nullptr);
    const std::string message =
        path ? fmt::format("Failed to open log file in \"{}\": {}", utils::path_display_text(*path),
                           fd.error().text())
             : fmt::format("Failed to open log file: {}", fd.error().text());
    logger(LOG_TARGET)->error("{}", message);
    // The log has no output: this one failure is all the user could ever see of it.
    std::fprintf(stderr, "%s\n", message.c_str());
}

void log_panic_hook(const base::PanicInfo& info) {
    logger(LOG_TARGET)->error("[panic] {}: {}", base::format_location(info.location),
                              info.message);
}

}  // namespace qx::core::log
