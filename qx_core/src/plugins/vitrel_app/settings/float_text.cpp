#include "plugins/vitrel_app/settings/float_text.hpp"

#include <charconv>
#include <cmath>

namespace qx::core::vitrel_app::settings {

std::string format_f64(double value) {
    if (std::isnan(value)) {
        return "nan";
    }
    if (std::isinf(value)) {
        return value < 0 ? "-inf" : "inf";
    }
    // Fixed notation without a precision is the shortest text that round-trips.
    char buffer[400];
    const auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed);
    std::string text(buffer, ec == std::errc{} ? end : buffer);
    if (text.find('.') == std::string::npos) {
        text += ".0";
    }
    return text;
}

}  // namespace qx::core::vitrel_app::settings
