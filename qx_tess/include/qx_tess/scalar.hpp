#pragma once
// Scalar: the tessellator's totally ordered f32. Comparing a NaN is a broken invariant and panics
// with "Partial compare for Scalar failed: (a, b)".

#include <compare>

namespace qx::tess {

struct Scalar {
    float value;

    friend std::strong_ordering operator<=>(Scalar a, Scalar b);
    friend bool operator==(Scalar a, Scalar b) { return (a <=> b) == 0; }
};

// Panics with the Scalar failure message for the pair (a, b).
[[noreturn]] void scalar_compare_failed(float a, float b);

// Orders two floats; panics when either is NaN.
inline std::strong_ordering scalar_cmp(float a, float b) {
    if (a < b) return std::strong_ordering::less;
    if (a > b) return std::strong_ordering::greater;
    if (a == b) [[likely]] return std::strong_ordering::equal;
    scalar_compare_failed(a, b);
}

}  // namespace qx::tess
