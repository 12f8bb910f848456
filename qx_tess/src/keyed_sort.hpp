#pragma once
// A stable sort of point keys carrying an index, for the edge and end orders of a path: a
// bucket sort on the points' heights (few comparisons, so few mispredicted branches), each bucket
// by insertion; crowded buckets, and heights that do not spread, merge the runs they hold.

#include <bit>
#include <cstdint>
#include <span>

namespace qx::tess {

struct KeyedIndex {
    std::uint64_t key;
    std::uint64_t index;
};

// Sorts items by key, equal keys in their given order; scratch holds as many items. The key's
// upper half is the float_order_key of the point's height.
void sort_keyed(std::span<KeyedIndex> items, std::span<KeyedIndex> scratch);

// A float's place in numeric order as an unsigned integer (-0.0 and +0.0 alike); not for NaN.
inline std::uint32_t float_order_key(float f) {
    const auto bits = std::bit_cast<std::uint32_t>(f + 0.0f);
    return (bits & 0x80000000u) != 0 ? ~bits : bits | 0x80000000u;
}

}  // namespace qx::tess
