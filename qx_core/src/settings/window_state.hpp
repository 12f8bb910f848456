#pragma once
// The primary window's placement, kept in "Window.toml" between runs.

#include "settings/toml_read.hpp"
#include "utils/directories.hpp"

#include <cstdint>
#include <expected>
#include <string>

namespace qx::core::settings {

// The window's normal rectangle in physical pixels, and whether it is maximized.
struct WindowState {
    std::int32_t x = 320;
    std::int32_t y = 180;
    std::uint32_t width = 1280;
    std::uint32_t height = 720;
    bool is_maximized = false;
    bool operator==(const WindowState&) const = default;
};

// The five-line text form: "x = 320\ny = 180\nwidth = 1280\nheight = 720\nis_maximized = false\n".
std::string window_state_text(const WindowState& state);
// Reads the record from TOML text: all five keys required, other keys ignored.
std::expected<WindowState, utils::FileError> parse_window_state(std::string_view text);

// The state in the file at `path`, or the default (logged as "Failed to load window state").
// A missing file is written with the default, silently.
WindowState load_window_state_at(const utils::OptionalPath& path);
WindowState load_window_state();

// Writes the state (logged as "Failed to save window state" on failure); the old file is
// replaced only once the new one is complete.
void save_window_state_at(const utils::OptionalPath& path, const WindowState& state);
void save_window_state(const WindowState& state);

}  // namespace qx::core::settings
