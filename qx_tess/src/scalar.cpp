/*
 * Orders Scalar values through scalar_cmp and raises the panic for pairs without an order.
 */
#include "qx_tess/scalar.hpp"

#include "qx_base/panic.hpp"

namespace qx::tess {

void scalar_compare_failed(float a, float b) {
    QX_PANIC("Partial compare for Scalar failed: ({}, {})", a, b);
}

std::strong_ordering operator<=>(Scalar a, Scalar b) { return scalar_cmp(a.value, b.value); }

}  // namespace qx::tess
