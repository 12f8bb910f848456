/*
 * Stores vertex indices by point in an open-addressed hash table with linear probing, held in an
 * arena or on the heap. Insertion keeps at most half the slots in use, so a probe always reaches
 * an empty one.
 */
#include "qx_tess/point_map.hpp"

#include <bit>

namespace qx::tess {
namespace {

std::size_t round_up_pow2(std::size_t n) {
    // The floor of 16 also covers an expected count of 0; 9 expected points ask for 18 slots and
    // get 32.
    std::size_t size = 16;
    while (size < n) size *= 2;
    return size;
}

}  // namespace

PointMap::PointMap(std::size_t expected, Arena* arena) : arena_(arena) { allocate(round_up_pow2(expected * 2)); }

PointMap::~PointMap() {
    if (arena_ == nullptr) delete[] slots_;
}

void PointMap::allocate(std::size_t size) {
    if (arena_ != nullptr) {
        slots_ = arena_array<Slot>(*arena_, size).data;
    } else {
        slots_ = new Slot[size]();
    }
    size_ = size;
}

void PointMap::clear() {
    for (std::size_t i = 0; i < size_; ++i) slots_[i].used = 0;
    count_ = 0;
}

void PointMap::grow() {
    Slot* old = slots_;
    const std::size_t old_size = size_;
    allocate(old_size * 2);
    const std::size_t mask = size_ - 1;
    for (std::size_t k = 0; k < old_size; ++k) {
        const Slot& slot = old[k];
        if (!slot.used) continue;
        // The wider mask changes home slots, so entries are placed afresh; their keys are already
        // distinct and need no comparison.
        std::size_t i = slot_of(hash(slot.x, slot.y), mask);
        while (slots_[i].used) i = (i + 1) & mask;
        slots_[i] = slot;
    }
    if (arena_ == nullptr) delete[] old;
}

void point_map_insert(PointMap& map, float x, float y, std::uint32_t value) {
    // With 16 slots the ninth entry triggers growth, since 18 > 16. Growing must precede
    // find_slot, whose reference points into the array that grow replaces.
    if ((map.count_ + 1) * 2 > map.size_) map.grow();
    PointMap::Slot& slot = map.find_slot(x, y);
    if (!slot.used) ++map.count_;
    slot = PointMap::Slot{x, y, value, 1};
}

std::optional<std::uint32_t> point_map_lookup(const PointMap& map, float x, float y) {
    if (map.count_ == 0) return std::nullopt;
    const PointMap::Slot& slot = map.find_slot(x, y);
    if (!slot.used) return std::nullopt;
    return slot.value;
}

}  // namespace qx::tess
