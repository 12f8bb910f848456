#pragma once
// The text of an elapsed time in the log: the largest of s, ms, µs and ns in which the integer part
// is not zero, then the non-zero fractional digits ("2.5s", "731.204ms", "0ns").

#include <chrono>
#include <string>

namespace qx::core::document {

std::string elapsed_text(std::chrono::nanoseconds elapsed);

}  // namespace qx::core::document
