#pragma once
// PointMap: equal points (exact float equality, -0.0 == +0.0, NaN equal to nothing) to one
// vertex index.

#include "qx_tess/arena_list.hpp"

#include <bit>
#include <cstdint>
#include <optional>

namespace qx::tess {

class PointMap {
public:
    // Slots come from the arena when one is given (released with it), else from the heap.
    explicit PointMap(std::size_t expected = 0, Arena* arena = nullptr);
    ~PointMap();
    PointMap(const PointMap&) = delete;
    PointMap& operator=(const PointMap&) = delete;

    std::size_t size() const { return count_; }
    void clear();

    // The point's hash: bits(x) XOR reverse_bits(bits(y)), bit 31 also set when y's sign bit is.
    static std::uint64_t hash(float x, float y) {
        // -0.0 and +0.0 are one key: hash them alike.
        const auto bx = std::bit_cast<std::uint32_t>(x + 0.0f);
        const auto by = std::bit_cast<std::uint32_t>(y + 0.0f);
        std::uint32_t h = bx ^ reverse_bits(by);
        if ((by & 0x80000000u) != 0) h |= 0x80000000u;
        return h;
    }

    // Spreads the 32-bit hash over the table's index bits.
    static std::size_t slot_of(std::uint64_t hash, std::size_t mask) {
        return static_cast<std::size_t>((hash * 0x9E3779B97F4A7C15ull) >> 32) & mask;
    }

    struct Slot {
        float x;
        float y;
        std::uint32_t value;
        std::uint32_t used;
    };

private:
    friend void point_map_insert(PointMap& map, float x, float y, std::uint32_t value);
    friend std::optional<std::uint32_t> point_map_lookup(const PointMap& map, float x, float y);
    friend std::uint32_t point_map_find_or_insert(PointMap& map, float x, float y, std::uint32_t value);
    void grow();
    void allocate(std::size_t size);
    // The slot holding (x, y), else the empty slot where it would go (the table is never full).
    Slot& find_slot(float x, float y) const {
        const std::size_t mask = size_ - 1;
        std::size_t i = slot_of(hash(x, y), mask);
        while (slots_[i].used && !(slots_[i].x == x && slots_[i].y == y)) i = (i + 1) & mask;
        return slots_[i];
    }

    static std::uint32_t reverse_bits(std::uint32_t v) {
        v = __builtin_bswap32(v);
        v = ((v >> 1) & 0x55555555u) | ((v & 0x55555555u) << 1);
        v = ((v >> 2) & 0x33333333u) | ((v & 0x33333333u) << 2);
        return ((v >> 4) & 0x0F0F0F0Fu) | ((v & 0x0F0F0F0Fu) << 4);
    }

    Slot* slots_ = nullptr;
    std::size_t size_ = 0;  // a power of two
    std::size_t count_ = 0;
    Arena* arena_ = nullptr;
};

// Stores value under (x, y), replacing the value of an equal key.
void point_map_insert(PointMap& map, float x, float y, std::uint32_t value);
// The value stored under (x, y), if any.
std::optional<std::uint32_t> point_map_lookup(const PointMap& map, float x, float y);
// The value stored under (x, y); when there is none, stores `value` there and returns it.
// Inline: the triangulation looks up every vertex it emits.
inline std::uint32_t point_map_find_or_insert(PointMap& map, float x, float y, std::uint32_t value) {
    if ((map.count_ + 1) * 2 > map.size_) map.grow();
    PointMap::Slot& slot = map.find_slot(x, y);
    if (slot.used) return slot.value;
    slot = PointMap::Slot{x, y, value, 1};
    ++map.count_;
    return value;
}

}  // namespace qx::tess
