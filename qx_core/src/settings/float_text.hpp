#pragma once
// The text form of floats in the program's TOML files.

#include <string>

namespace qx::core::settings {

// The shortest decimal that reads back as `value`, never in exponent form, with ".0" when it
// has no fraction; "-0.0", "inf", "-inf" and "nan" (any sign) for the special values.
std::string format_f64(double value);

}  // namespace qx::core::settings
