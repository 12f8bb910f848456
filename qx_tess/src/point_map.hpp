#pragma once
// PointMap: equal points (exact float equality, -0.0 == +0.0, NaN equal to nothing) to one
// vertex index.

#include <cstdint>
#include <optional>
#include <vector>

namespace qx::tess {

class PointMap {
public:
    explicit PointMap(std::size_t expected = 0);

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
    void grow();

    std::vector<Slot> slots_;
    std::size_t count_ = 0;
};

// Stores value under (x, y), replacing the value of an equal key.
void point_map_insert(PointMap& map, float x, float y, std::uint32_t value);
// The value stored under (x, y), if any.
std::optional<std::uint32_t> point_map_lookup(const PointMap& map, float x, float y);

}  // namespace qx::tess
