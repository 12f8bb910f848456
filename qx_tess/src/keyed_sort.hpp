#pragma once
// A stable sort of 64-bit keys carrying an index, for the edge and end orders of a path. A
// path's edges arrive in contour order, where their points rise and fall in long runs (a curve
// flattens into one); the sort finds those runs and merges them, so that a path with few turns
// in y costs a few passes instead of a comparison sort's mispredicted branches.

#include <cstdint>
#include <span>

namespace qx::tess {

struct KeyedIndex {
    std::uint64_t key;
    std::uint64_t index;
};

// Sorts items by key, equal keys in their given order; scratch holds as many items.
void sort_keyed(std::span<KeyedIndex> items, std::span<KeyedIndex> scratch);

// A float's place in numeric order as an unsigned integer (-0.0 and +0.0 alike); not for NaN.
std::uint32_t float_order_key(float f);

}  // namespace qx::tess
