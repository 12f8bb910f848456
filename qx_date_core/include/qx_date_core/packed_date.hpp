#pragma once
// PackedDate: a calendar date in one signed 32-bit word, and its two displays.
//
// Layout: bits 13-31 the year (signed), bits 4-12 the ordinal day of the year (1-366), bit 3 set
// for a common year and clear for a leap year, bits 0-2 a weekday code of the year (the weekday
// of 1 January, Monday 0), which no display uses.

#include <cstdint>
#include <optional>
#include <string>

namespace qx::date_core {

struct MonthDay {
    std::uint32_t month;  // 1-12; 13 for an ordinal past the year's end, 0 for ordinal 0
    std::uint32_t day;    // 1-31
};

struct PackedDate {
    std::int32_t value = 0;

    // The packed form of a valid Gregorian date; nothing for an invalid one.
    static constexpr std::optional<PackedDate> from_ymd(std::int32_t year, std::uint32_t month,
                                                        std::uint32_t day);

    [[nodiscard]] constexpr std::int32_t year() const { return value >> 13; }
    [[nodiscard]] constexpr std::uint32_t ordinal() const { return (static_cast<std::uint32_t>(value) >> 4) & 0x1ff; }
    [[nodiscard]] constexpr bool is_common_year() const { return (value & 0x8) != 0; }
    [[nodiscard]] constexpr MonthDay month_day() const;  // from ordinal and the leap flag
    friend constexpr bool operator==(PackedDate, PackedDate) = default;
};

constexpr bool is_leap_year(std::int32_t year) {
    return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
}

namespace detail {
constexpr std::uint32_t month_length(std::uint32_t month, bool common) {
    constexpr std::uint32_t lengths[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    return month == 2 && !common ? 29 : lengths[month - 1];
}
constexpr std::int64_t floor_div(std::int64_t a, std::int64_t b) {
    return a / b - ((a % b != 0) && ((a < 0) != (b < 0)) ? 1 : 0);
}
// Weekday of 1 January of `year`, Monday 0 (proleptic Gregorian; 1 January of year 1 was a
// Monday).
constexpr std::uint32_t weekday_of_new_year(std::int32_t year) {
    const std::int64_t y = static_cast<std::int64_t>(year) - 1;
    const std::int64_t days = 365 * y + floor_div(y, 4) - floor_div(y, 100) + floor_div(y, 400);
    return static_cast<std::uint32_t>(days - 7 * floor_div(days, 7));
}
}  // namespace detail

constexpr std::optional<PackedDate> PackedDate::from_ymd(std::int32_t year, std::uint32_t month,
                                                        std::uint32_t day) {
    if (year < -(1 << 18) || year >= (1 << 18) || month < 1 || month > 12) return std::nullopt;
    const bool common = !is_leap_year(year);
    if (day < 1 || day > detail::month_length(month, common)) return std::nullopt;
    std::uint32_t ordinal = day;
    for (std::uint32_t m = 1; m < month; ++m) ordinal += detail::month_length(m, common);
    const auto flags = (common ? 0x8u : 0u) | detail::weekday_of_new_year(year);
    return PackedDate{static_cast<std::int32_t>(static_cast<std::uint32_t>(year) << 13 | ordinal << 4 | flags)};
}

constexpr MonthDay PackedDate::month_day() const {
    std::uint32_t rest = ordinal();
    if (rest == 0) return {0, 0};
    for (std::uint32_t month = 1; month <= 12; ++month) {
        const auto length = detail::month_length(month, is_common_year());
        if (rest <= length) return {month, rest};
        rest -= length;
    }
    return {13, rest};
}

// "YYYY-MM-DD"; a year outside 0-9999 is written with its sign and at least four digits.
std::string display_packed_date(PackedDate date);

// "D-Month-YYYY", the day without a leading zero and the month's English name
// ("Unknown Month" outside 1-12), e.g. "2-September-2026".
std::string display_packed_date_long(PackedDate date);

}  // namespace qx::date_core
