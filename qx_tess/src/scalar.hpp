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

// Orders two floats; panics when either is NaN.
std::strong_ordering scalar_cmp(float a, float b);

// Panics with the Scalar failure message for the pair (a, b).
[[noreturn]] void scalar_compare_failed(float a, float b);

}  // namespace qx::tess
