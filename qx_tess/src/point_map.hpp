#pragma once
// PointMap: equal points (exact float equality, -0.0 == +0.0, NaN equal to nothing) to one
// vertex index.

#include "arena_list.hpp"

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
    static std::uint64_t hash(float x, float y);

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
    Slot& find_slot(float x, float y) const;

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
std::uint32_t point_map_find_or_insert(PointMap& map, float x, float y, std::uint32_t value);

}  // namespace qx::tess
