#pragma once
// Saturating arithmetic on sizes. Conversions of floats to unsigned integers: a value below 0 (and NaN) gives 0, a
// value at or above the type's range gives its maximum, and anything between is truncated.
// Every float-to-integer conversion of a computed size goes through here, never a plain cast.

#include <algorithm>
#include <cmath>
#include <concepts>
#include <cstdint>
#include <limits>

namespace qx::core::utils {

template <std::unsigned_integral To, std::floating_point From>
constexpr To saturating_truncate(From value) {
    if (!(value > From{0})) {
        return 0;  // also NaN
    }
    // 2^digits is exact in every floating type, so the comparison is exact too.
    constexpr From limit = From{2} * static_cast<From>(To{1} << (std::numeric_limits<To>::digits - 1));
    if (value >= limit) {
        return std::numeric_limits<To>::max();
    }
    return static_cast<To>(value);
}

// A float turned into an index: rounded to the nearest, saturated to [0, max]; NaN gives 0.
inline std::uint64_t saturating_index(double value, std::uint64_t max) {
    return std::min(saturating_truncate<std::uint64_t>(std::round(value)), max);
}

// Sums and products of sizes from documents: the maximum instead of a wrapped value.
constexpr std::uint64_t saturating_add(std::uint64_t a, std::uint64_t b) {
    std::uint64_t sum = 0;
    return __builtin_add_overflow(a, b, &sum) ? std::numeric_limits<std::uint64_t>::max() : sum;
}
constexpr std::uint64_t saturating_mul(std::uint64_t a, std::uint64_t b) {
    std::uint64_t product = 0;
    return __builtin_mul_overflow(a, b, &product) ? std::numeric_limits<std::uint64_t>::max() : product;
}

// The f32-to-u32 conversion of tile and window sizes.
constexpr std::uint32_t saturating_u32(float value) { return saturating_truncate<std::uint32_t>(value); }

}  // namespace qx::core::utils
