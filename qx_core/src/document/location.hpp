#pragma once
// PageLocation, one camera view, and LocationHistory, the visited views.

#include <array>
#include <cstdint>
#include <deque>

namespace qx::core::document {

struct PageLocation {
    std::array<float, 4> rotation{0.0F, 0.0F, 0.0F, 1.0F};  // quaternion x, y, z, w
    std::uint64_t page = 0;
    float scale = 0.0F;
    std::array<float, 3> translation{0.0F, 0.0F, 0.0F};
    bool operator==(const PageLocation&) const = default;  // floats as numbers: NaN equals nothing
};

struct LocationHistory {
    static constexpr std::size_t CAPACITY = 1024;

    std::deque<PageLocation> entries;  // oldest first, at most CAPACITY
    PageLocation current;              // the view recorded at the start of the frame
    std::uint64_t cursor = 0;          // entries.size(): a fresh view; less: the entry shown

    void reset() {
        entries.clear();
        current = {};
        cursor = 0;
    }
};

}  // namespace qx::core::document
