/*
 * Writes a double as plain decimal text by taking the shortest round-trip digits from
 * std::to_chars and placing the decimal point by hand. Non-finite values return early because
 * their text has no exponent to split at.
 */
#include "settings/float_text.hpp"

#include <charconv>
#include <cmath>
#include <string_view>

namespace qx::core::settings {

std::string format_f64(double value) {
    if (std::isnan(value)) {
        return "nan";
    }
    if (std::isinf(value)) {
        return value < 0 ? "-inf" : "inf";
    }
    // The shortest round-trip digits come in scientific form; lay them out plainly.
    char buffer[64];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::scientific);
    const std::string_view scientific(buffer, static_cast<std::size_t>(result.ptr - buffer));
    const std::size_t e = scientific.find('e');
    const bool negative = scientific.front() == '-';
    std::string digits;
    for (const char c : scientific.substr(negative ? 1 : 0, e - (negative ? 1 : 0))) {
        if (c != '.') {
            digits.push_back(c);
        }
    }
    int exponent = 0;
    // from_chars accepts a leading minus but not a plus, so the plus is skipped.
    std::from_chars(scientific.data() + e + 1 + (scientific[e + 1] == '+' ? 1 : 0),
                    scientific.data() + scientific.size(), exponent);
    // value = 0.d1d2d3... * 10^(exponent + 1): the point goes after `point` digits.
    const int point = exponent + 1;
    std::string text = negative ? "-" : "";
    // 0.00125 is "1.25e-03": digits 125, point -2, giving "0." + "00" + "125". 1500 has digits 15
    // and point 4, giving "15" + "00" + ".0"; 12.5 has digits 125 and point 2, so they are split.
    // Zero has the single digit 0 and point 1, giving "0.0".
    if (point <= 0) {
        text += "0." + std::string(static_cast<std::size_t>(-point), '0') + digits;
    } else if (static_cast<std::size_t>(point) >= digits.size()) {
        text += digits + std::string(static_cast<std::size_t>(point) - digits.size(), '0') + ".0";
    } else {
        text += digits.substr(0, static_cast<std::size_t>(point)) + "." +
                digits.substr(static_cast<std::size_t>(point));
    }
    return text;
}

}  // namespace qx::core::settings
