/*
 * Turns the window's placement into a short TOML text and back, and keeps that text in a file.
 * Loading hands the parser and the writer together to load_or_create_record, while saving calls
 * the writer directly. Failures travel as FileError up to the load and save functions and end
 * there: a load falls back to the default WindowState and a save logs, so neither tells its caller
 * through the return value.
 */
#include "settings/window_state.hpp"

#include "settings/record_file.hpp"
#include "settings/expected.hpp"
#include "utils/text_file.hpp"

#include <limits>

#include <fmt/format.h>

namespace qx::core::settings {
namespace {

using settings::FieldReader;
using settings::TomlRead;

std::expected<void, utils::FileError> write_state(const std::filesystem::path& path,
                                                  const WindowState& state) {
    if (auto created = utils::create_parent_directory(path); !created) {
        return created;
    }
    // The empty lambda drops the FileIdentity of a successful write, leaving expected<void>; an
    // error passes through unchanged.
    return transform(utils::replace_file_contents(path, window_state_text(state)),
                            [](const utils::FileIdentity&) {});
}

// The returned reader keeps a reference to `field`, so the record must outlive it. T's own limits
// become the accepted range: -2147483648 to 2147483647 for `x`, 0 to 4294967295 for `width`. Both
// ranges fit in int64_t, so the cast back to T loses nothing.
template <typename T>
FieldReader integer_field(std::string_view name, T& field) {
    return {name, [&field](const toml::node& v) -> TomlRead<void> {
                const char* type_name = std::is_signed_v<T> ? "i32" : "u32";
                return transform(
                    settings::read_integer(v, std::numeric_limits<T>::min(),
                                           std::numeric_limits<T>::max(), type_name),
                    [&field](std::int64_t value) { field = static_cast<T>(value); });
            }};
}

}  // namespace

std::string window_state_text(const WindowState& state) {
    return fmt::format("x = {}\ny = {}\nwidth = {}\nheight = {}\nis_maximized = {}\n", state.x,
                       state.y, state.width, state.height, state.is_maximized);
}

std::expected<WindowState, utils::FileError> parse_window_state(std::string_view text) {
    auto document = settings::parse_toml_document(text);
    if (!document) {
        return std::unexpected(utils::FileError::deserialization(std::move(document.error())));
    }
    const toml::table& root = *document;
    WindowState state;
    // These write straight into `state`, so a failed read can leave it half filled; it is returned
    // only after read_record succeeds.
    const FieldReader fields[]{
        integer_field("x", state.x),
        integer_field("y", state.y),
        integer_field("width", state.width),
        integer_field("height", state.height),
        {"is_maximized", [&state](const toml::node& v) -> TomlRead<void> {
             return transform(settings::read_bool(v), [&state](bool b) { state.is_maximized = b; });
         }},
    };
    if (auto read = settings::read_record(root, "WindowState", fields, true); !read) {
        return std::unexpected(utils::FileError::deserialization(read.error().text()));
    }
    return state;
}

namespace {

// On first start the default is written, silently.
constexpr RecordFile<WindowState> WINDOW_STATE_FILE{"Failed to load window state", parse_window_state,
                                                           write_state};

}  // namespace

WindowState load_window_state_at(const utils::OptionalPath& path) {
    return load_or_create_record(path, WINDOW_STATE_FILE).value_or(WindowState{});
}

WindowState load_window_state() { return load_window_state_at(utils::window_state_path()); }

void save_window_state_at(const utils::OptionalPath& path, const WindowState& state) {
    // An absent path becomes an error value here, so it reaches the same log call as a failed
    // write.
    auto written = path ? write_state(*path, state)
                        : std::unexpected(utils::FileError::path_not_found());
    if (!written) {
        utils::log_file_error("Failed to save window state", path, written.error());
    }
}

void save_window_state(const WindowState& state) {
    save_window_state_at(utils::window_state_path(), state);
}

}  // namespace qx::core::settings
