#pragma once
// The program's version and build date, and the "--version" line.

#include "qx_date_core/packed_date.hpp"

#include <cstdint>
#include <string>

namespace qx::core::app {

struct AppVersion {
    std::uint16_t major;
    std::uint16_t minor;
    std::uint16_t patch;
};

inline constexpr AppVersion APP_VERSION{1, 1, 0};

// The day the program was configured for building (UTC, or SOURCE_DATE_EPOCH when set).
extern const date_core::PackedDate BUILD_DATE;

std::string display_app_version(AppVersion version);  // "1.1.0"

// "1.1.0 (YYYY-MM-DD)\n"
std::string version_line();

// Writes the version line to standard output. A closed or full output is ignored: the line is
// dropped and nothing else is written anywhere.
void print_version_line();

}  // namespace qx::core::app
