#include "settings/settings_file.hpp"

#include "log/log_facility.hpp"
#include "settings/record_file.hpp"
#include "settings/settings_writer.hpp"
#include "settings/expected.hpp"
#include "utils/text_file.hpp"

#include <fmt/format.h>

namespace qx::core::settings {
namespace {

// On first start the defaults are written (write_settings_file creates the folders).
constexpr RecordFile<AppSettings> SETTINGS_FILE{"Failed to load settings", parse_settings_text,
                                                       write_settings_file};

}  // namespace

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

AppSettings load_settings_at(const utils::OptionalPath& path) {
    std::optional<AppSettings> loaded = load_or_create_record(path, SETTINGS_FILE);
    if (!loaded) {
        return AppSettings{};
    }
    log::logger(SETTINGS_TARGET)->info("Loaded settings from \"{}\"", utils::path_display_text(*path));
    sanitize_settings(*loaded);
    return *loaded;
}

AppSettings load_settings() { return load_settings_at(utils::settings_file_path()); }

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

std::expected<void, utils::FileError> save_settings_at(const utils::OptionalPath& path, const AppSettings& settings) {
    auto written = path ? write_settings_file(*path, settings)
                        : std::unexpected(utils::FileError::path_not_found());
    if (!written) {
        utils::log_file_error("Failed to save settings", path, written.error());
        return written;
    }
    log::logger(SETTINGS_TARGET)->info("Saved settings to \"{}\"", utils::path_display_text(*path));
    return written;
}

}  // namespace qx::core::settings
