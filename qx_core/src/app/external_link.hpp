#pragma once
// Opening links that point outside the document, and the log folder, with the desktop's
// default handler (xdg-open).
//
// The link text comes from documents: it is handed to xdg-open as one argument (never through
// a shell), and only http, https and mailto links are opened at all; anything else, and every
// link while `disable_external_links` is set, is refused with a warning in the log.

#include <cstdint>
#include <expected>
#include <functional>
#include <string>
#include <string_view>

namespace qx::core::app {

inline constexpr std::string_view UTILS_TARGET = "qx_core::plugins::vitrel_app::utils";
inline constexpr std::int64_t SHELL_LINK_PRIORITY = 1;

// Called with the text of a failed exit of xdg-open, on the thread that waited for it.
using ExitFailure = std::function<void(std::string)>;

// Starts `xdg-open target` (found on PATH, no shell) and returns at once: the error text when it
// cannot be started. Its exit is reaped by a thread of its own, which hands a failed exit's text
// ("xdg-open exited with status N") to `failed`.
std::expected<void, std::string> open_with_shell(std::string_view target, ExitFailure failed = {});

// Whether the link's scheme is http, https or mailto (case-insensitive).
bool is_allowed_external_link(std::string_view link);

// The text with control characters escaped (\n, \r, \t, \xNN), for one log line.
std::string escape_control_characters(std::string_view text);

// The task body: refuses or opens the link, logging a refusal or a failure as a warning.
void open_external_link(std::string link, bool disable_external_links);

// Spawns open_external_link on the async-compute pool and detaches it.
void spawn_open_external_link(std::string link, bool disable_external_links);

}  // namespace qx::core::app
