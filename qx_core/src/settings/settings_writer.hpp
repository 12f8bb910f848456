#pragma once
// The text of "Settings.toml": all 96 keys, plain values first in declaration order, then the
// colours and key combinations as standard tables, LF line ends.

#include "settings/app_settings.hpp"

#include <expected>
#include <string>

namespace qx::core::settings {

// Fails (with the writer's message) only for a u64 above the largest TOML integer.
std::expected<std::string, std::string> settings_file_text(const AppSettings& settings);

}  // namespace qx::core::settings
