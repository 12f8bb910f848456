/*
 * Turns a packed date into text: month_day splits the ordinal into month and day, and year_text
 * supplies the year for both forms.
 */
#include "qx_date_core/packed_date.hpp"

#include <fmt/format.h>

#include <array>
#include <string_view>

namespace qx::date_core {
namespace {

std::string year_text(std::int32_t year) {
    if (year >= 0 && year <= 9999) return fmt::format("{:04}", year);
    // The sign is written apart from the number so that the padding counts digits only: -1 gives
    // "-0001", where {:04} on -1 itself would give "-001".
    return fmt::format("{}{:04}", year < 0 ? '-' : '+', year < 0 ? -static_cast<std::int64_t>(year) : year);
}

std::string_view month_name(std::uint32_t month) {
    static constexpr std::array<std::string_view, 12> NAMES = {
        "January", "February", "March",     "April",   "May",      "June",
        "July",    "August",   "September", "October", "November", "December"};
    return month >= 1 && month <= 12 ? NAMES[month - 1] : "Unknown Month";
}

}  // namespace

std::string display_packed_date(PackedDate date) {
    const auto [month, day] = date.month_day();
    return fmt::format("{}-{:02}-{:02}", year_text(date.year()), month, day);
}

std::string display_packed_date_long(PackedDate date) {
    const auto [month, day] = date.month_day();
    return fmt::format("{}-{}-{}", day, month_name(month), year_text(date.year()));
}

}  // namespace qx::date_core
