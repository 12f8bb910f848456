#pragma once
// PageLocation, one camera view, and LocationHistory, the visited views.

#include "qx_base/panic.hpp"

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace qx::core::document {

struct PageLocation {
    std::array<float, 4> rotation{0.0F, 0.0F, 0.0F, 1.0F};  // quaternion x, y, z, w
    std::uint64_t page = 0;
    float scale = 0.0F;
    std::array<float, 3> translation{0.0F, 0.0F, 0.0F};
    bool operator==(const PageLocation&) const = default;  // floats as numbers: NaN equals nothing
};

// A double-ended ring of PageLocation with room for CAPACITY entries, allocated once: pushing never
// allocates and dropping the oldest entry takes constant time. Index 0 is the oldest entry.
class LocationRing {
public:
    static constexpr std::size_t CAPACITY = 1024;

    LocationRing() : slots_(CAPACITY) {}

    [[nodiscard]] std::size_t size() const { return size_; }
    [[nodiscard]] bool empty() const { return size_ == 0; }
    [[nodiscard]] bool full() const { return size_ == CAPACITY; }
    [[nodiscard]] std::size_t capacity() const { return slots_.size(); }

    PageLocation& operator[](std::size_t index) { return slots_[slot(index)]; }
    const PageLocation& operator[](std::size_t index) const { return slots_[slot(index)]; }

    // Adds a newest entry; the ring must have room.
    void push_back(const PageLocation& location) {
        QX_ASSERT(!full(), "the location ring holds {} entries already", CAPACITY);
        slots_[(head_ + size_) % CAPACITY] = location;
        ++size_;
    }
    // Drops the oldest entry; the ring must not be empty.
    void pop_front() {
        QX_ASSERT(!empty(), "no location to drop");
        head_ = (head_ + 1) % CAPACITY;
        --size_;
    }
    // Keeps the `length` oldest entries.
    void truncate(std::size_t length) {
        if (length < size_) size_ = length;
    }
    // Drops every entry; the room stays.
    void clear() {
        head_ = 0;
        size_ = 0;
    }

private:
    [[nodiscard]] std::size_t slot(std::size_t index) const {
        QX_ASSERT(index < size_, "location {} of {}", index, size_);
        return (head_ + index) % CAPACITY;
    }

    std::vector<PageLocation> slots_;
    std::size_t head_ = 0;  // slot of the oldest entry
    std::size_t size_ = 0;
};

struct LocationHistory {
    LocationRing entries;      // oldest first
    PageLocation current;      // the view recorded at the start of the frame
    std::uint64_t cursor = 0;  // entries.size(): a fresh view; less: the entry shown

    // Empties the history for another document; the ring keeps its room.
    void reset() {
        entries.clear();
        current = {};
        cursor = 0;
    }
};

}  // namespace qx::core::document
