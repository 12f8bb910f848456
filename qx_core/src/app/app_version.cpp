/*
 * Turns the build's date string into a packed date at compile time and prints it next to the
 * version number. print_version_line gets its text from version_line and writes it straight to the
 * file descriptor.
 */
#include "app/app_version.hpp"

#include <fmt/format.h>

#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <string_view>

#ifndef QX_BUILD_DATE
#error "QX_BUILD_DATE (YYYY-MM-DD) is set by the build"
#endif

namespace qx::core::app {
namespace {

// Expects decimal digits only: digits("2024-05-17", 5, 2) goes from 0 to 0 * 10 + 5 = 5.
constexpr std::uint32_t digits(std::string_view text, std::size_t from, std::size_t count) {
    std::uint32_t value = 0;
    for (std::size_t i = from; i < from + count; ++i) value = value * 10 + static_cast<std::uint32_t>(text[i] - '0');
    return value;
}

constexpr date_core::PackedDate parse_build_date(std::string_view iso) {
    const auto date = date_core::PackedDate::from_ymd(static_cast<std::int32_t>(digits(iso, 0, 4)),
                                                      digits(iso, 5, 2), digits(iso, 8, 2));
    return date.value();  // an invalid date stops the compilation
}

// constexpr forces the parse into compilation; with a plain const a bad date could fail at run
// time instead.
constexpr date_core::PackedDate BUILD_DATE_VALUE = parse_build_date(QX_BUILD_DATE);

}  // namespace

const date_core::PackedDate BUILD_DATE = BUILD_DATE_VALUE;

std::string display_app_version(AppVersion version) {
    return fmt::format("{}.{}.{}", version.major, version.minor, version.patch);
}

std::string version_line() {
    return fmt::format("{} ({})\n", display_app_version(APP_VERSION), date_core::display_packed_date(BUILD_DATE));
}

void print_version_line() {
    // A reader that went away must not kill the process with SIGPIPE.
    std::signal(SIGPIPE, SIG_IGN);
    const auto line = version_line();
    std::size_t written = 0;
    // write may take only part of the line, so each round continues after the bytes already
    // written.
    while (written < line.size()) {
        const auto n = ::write(STDOUT_FILENO, line.data() + written, line.size() - written);
        if (n < 0 && errno == EINTR) continue;
        // With SIGPIPE ignored, a closed pipe arrives here as an error and ends the loop.
        if (n <= 0) return;
        written += static_cast<std::size_t>(n);
    }
}

}  // namespace qx::core::app
