/*
 * Reads the settings file into a record and writes it back, taking care that a file it could not
 * read is copied before it is replaced. Reading goes through the shared record loader, which gets
 * its parse and write steps from one constant. The result pairs the settings with a status, and
 * that status has to reach the later save: it tells the save to make the copy first, and a
 * recorded backup tells further saves to skip it.
 */
#include "settings/settings_file.hpp"

#include "log/log_facility.hpp"
#include "settings/record_file.hpp"
#include "settings/settings_writer.hpp"
#include "settings/expected.hpp"
#include "utils/text_file.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include <fmt/format.h>

namespace qx::core::settings {
namespace {

// On first start the defaults are written (write_settings_file creates the folders).
constexpr RecordFile<AppSettings> SETTINGS_FILE{"Failed to load settings", parse_settings_text,
                                                       write_settings_file};

}  // namespace

// Bad syntax and bad values both end as deserialization errors; for a bad value the text comes
// from TomlReadError::text, which adds the key path and position.
std::expected<AppSettings, utils::FileError> parse_settings_text(std::string_view text) {
    auto document = parse_toml_document(text);
    if (!document) {
        return std::unexpected(utils::FileError::deserialization(std::move(document.error())));
    }
    const toml::table& root = *document;
    auto read = read_settings_table(root);
    if (!read) {
        return std::unexpected(utils::FileError::deserialization(read.error().text()));
    }
    return *read;
}

LoadedSettings read_settings_at(const utils::OptionalPath& path) {
    LoadedSettings result;
    auto loaded = load_or_create_record_or_error(path, SETTINGS_FILE);
    if (!loaded) {
        // The file is there but unusable: the user's settings are in it, so it must outlive a save.
        if (path && utils::file_identity(*path)) {
            result.status.unreadable = UnreadableSettingsFile{loaded.error().text(), std::nullopt};
        }
        return result;
    }
    // `path` holds a value here, since the loader fails without one.
    log::logger(SETTINGS_TARGET)->info("Loaded settings from \"{}\"", utils::path_display_text(*path));
    result.settings = std::move(*loaded);
    sanitize_settings(result.settings);
    return result;
}

AppSettings load_settings_at(const utils::OptionalPath& path) { return read_settings_at(path).settings; }

LoadedSettings load_settings() { return read_settings_at(utils::settings_file_path()); }

std::expected<void, utils::FileError> keep_unreadable_settings_file(const std::filesystem::path& path,
                                                                    UnreadableSettingsFile& unreadable) {
    // O_NONBLOCK keeps the open from waiting on a FIFO that has no writer; the check for a regular
    // file below then passes over it.
    const int source = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (source < 0) {
        if (errno == ENOENT) return {};
        return std::unexpected(utils::FileError::io(std::error_code(errno, std::generic_category())));
    }
    // Callers build the error code from errno before the call, so the close in here cannot change
    // it.
    const auto fail = [&](std::error_code error) {
        ::close(source);
        return std::unexpected(utils::FileError::io(error));
    };
    struct stat info {};
    if (::fstat(source, &info) != 0) return fail(std::error_code(errno, std::generic_category()));
    if (!S_ISREG(info.st_mode)) {
        ::close(source);
        return {};
    }
    // A fresh name: an older backup is someone's settings too.
    int target = -1;
    std::filesystem::path backup;
    // O_EXCL makes the test for a free name and the creation one step, so two processes cannot
    // take the same name. With ".bak" and ".bak.1" present, n = 0 and n = 1 give EEXIST and n = 2
    // creates ".bak.2". Any other error ends the search at once.
    for (int n = 0; n < 100 && target < 0; ++n) {
        backup = path;
        backup += n == 0 ? std::string(".bak") : fmt::format(".bak.{}", n);
        target = ::open(backup.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        if (target < 0 && errno != EEXIST) return fail(std::error_code(errno, std::generic_category()));
    }
    if (target < 0) return fail(std::make_error_code(std::errc::file_exists));
    char buffer[16384];
    std::error_code error;
    // An interrupted read is repeated. The fsync at the end of the input matters because the save
    // replaces the original next, so the copy has to be on disk by then.
    for (;;) {
        const ssize_t got = ::read(source, buffer, sizeof buffer);
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) {
            error = std::error_code(errno, std::generic_category());
            break;
        }
        if (got == 0) {
            if (::fsync(target) != 0) error = std::error_code(errno, std::generic_category());
            break;
        }
        if (auto written = utils::write_all(target, std::string_view(buffer, static_cast<std::size_t>(got))); !written) {
            error = written.error();
            break;
        }
    }
    ::close(target);
    // A partial copy is removed, so it neither passes for a backup nor uses up a name.
    if (error) {
        ::unlink(backup.c_str());
        return fail(error);
    }
    ::close(source);
    log::logger(SETTINGS_TARGET)
        ->warn("Kept the unreadable settings file as \"{}\"", utils::path_display_text(backup));
    unreadable.backup = std::move(backup);
    return {};
}

std::expected<void, utils::FileError> write_settings_file(const std::filesystem::path& path,
                                                          const AppSettings& settings) {
    if (auto created = utils::create_parent_directory(path); !created) {
        return created;
    }
    auto text = settings_file_text(settings);
    if (!text) {
        return std::unexpected(utils::FileError::serialization(text.error()));
    }
    return transform(utils::replace_file_contents(path, *text), [](const utils::FileIdentity&) {});
}

std::expected<void, utils::FileError> save_settings_at(const utils::OptionalPath& path, const AppSettings& settings,
                                                       SettingsFileStatus* status) {
    std::expected<void, utils::FileError> written;
    if (!path) {
        written = std::unexpected(utils::FileError::path_not_found());
    } else if (status != nullptr && status->unreadable && !status->unreadable->backup) {
        written = keep_unreadable_settings_file(*path, *status->unreadable);
    }
    // `written` starts as success, so the write runs when nothing had to be kept aside; a missing
    // path or a failed copy skips it and reaches the same log call below.
    if (written) written = write_settings_file(*path, settings);
    if (!written) {
        utils::log_file_error("Failed to save settings", path, written.error());
        return written;
    }
    log::logger(SETTINGS_TARGET)->info("Saved settings to \"{}\"", utils::path_display_text(*path));
    return written;
}

}  // namespace qx::core::settings
