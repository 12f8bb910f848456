/*
 * Formats a duration with integer arithmetic alone, so no digit is lost to rounding.
 */
#include "document/elapsed_text.hpp"

#include <fmt/format.h>

#include <array>
#include <cstdint>
#include <string_view>

namespace qx::core::document {

std::string elapsed_text(std::chrono::nanoseconds elapsed) {
    struct Unit {
        std::uint64_t nanoseconds;
        int digits;  // fractional digits below one unit
        std::string_view suffix;
    };
    static constexpr std::array<Unit, 4> UNITS{{
        {1'000'000'000, 9, "s"},
        {1'000'000, 6, "ms"},
        {1'000, 3, "µs"},
        {1, 0, "ns"},
    }};
    // A negative duration counts as zero.
    const auto total = static_cast<std::uint64_t>(elapsed.count() < 0 ? 0 : elapsed.count());
    // Zero reaches no unit's threshold, so this default gives "0ns".
    const Unit* unit = &UNITS.back();
    for (const Unit& candidate : UNITS) {
        if (total >= candidate.nanoseconds) {
            unit = &candidate;
            break;
        }
    }
    std::string text = fmt::format("{}", total / unit->nanoseconds);
    if (const std::uint64_t fraction = total % unit->nanoseconds; fraction != 0) {
        // The padding keeps leading zeros: 1'050'000'000 ns leaves 50'000'000, padded to
        // "050000000" and trimmed to "05", giving "1.05s" and not "1.5s".
        std::string digits = fmt::format("{:0{}}", fraction, unit->digits);
        digits.erase(digits.find_last_not_of('0') + 1);
        text += '.';
        text += digits;
    }
    text += unit->suffix;
    return text;
}

}  // namespace qx::core::document
