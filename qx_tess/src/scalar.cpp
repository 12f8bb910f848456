#include "scalar.hpp"

#include "panic.hpp"

namespace qx::tess {

void scalar_compare_failed(float a, float b) {
    QX_PANIC("Partial compare for Scalar failed: ({}, {})", a, b);
}

std::strong_ordering scalar_cmp(float a, float b) {
    if (a < b) return std::strong_ordering::less;
    if (a > b) return std::strong_ordering::greater;
    if (a == b) return std::strong_ordering::equal;
    scalar_compare_failed(a, b);
}

std::strong_ordering operator<=>(Scalar a, Scalar b) { return scalar_cmp(a.value, b.value); }

}  // namespace qx::tess
