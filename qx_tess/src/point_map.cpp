#include "point_map.hpp"

#include <bit>

namespace qx::tess {
namespace {

std::uint32_t reverse_bits(std::uint32_t v) {
    v = __builtin_bswap32(v);
    v = ((v >> 1) & 0x55555555u) | ((v & 0x55555555u) << 1);
    v = ((v >> 2) & 0x33333333u) | ((v & 0x33333333u) << 2);
    return ((v >> 4) & 0x0F0F0F0Fu) | ((v & 0x0F0F0F0Fu) << 4);
}

std::size_t round_up_pow2(std::size_t n) {
    std::size_t size = 16;
    while (size < n) size *= 2;
    return size;
}

// Spreads the 32-bit hash over the table's index bits.
std::size_t slot_of(std::uint64_t hash, std::size_t mask) {
    return static_cast<std::size_t>((hash * 0x9E3779B97F4A7C15ull) >> 32) & mask;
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

std::uint64_t PointMap::hash(float x, float y) {
    // -0.0 and +0.0 are one key: hash them alike.
    x += 0.0f;
    y += 0.0f;
    const auto bx = std::bit_cast<std::uint32_t>(x);
    const auto by = std::bit_cast<std::uint32_t>(y);
    std::uint32_t h = bx ^ reverse_bits(by);
    if ((by & 0x80000000u) != 0) h |= 0x80000000u;
    return h;
}

void PointMap::grow() {
    Slot* old = slots_;
    const std::size_t old_size = size_;
    allocate(old_size * 2);
    const std::size_t mask = size_ - 1;
    for (std::size_t k = 0; k < old_size; ++k) {
        const Slot& slot = old[k];
        if (!slot.used) continue;
        std::size_t i = slot_of(hash(slot.x, slot.y), mask);
        while (slots_[i].used) i = (i + 1) & mask;
        slots_[i] = slot;
    }
    if (arena_ == nullptr) delete[] old;
}

PointMap::Slot& PointMap::find_slot(float x, float y) const {
    const std::size_t mask = size_ - 1;
    std::size_t i = slot_of(hash(x, y), mask);
    while (slots_[i].used && !(slots_[i].x == x && slots_[i].y == y)) i = (i + 1) & mask;
    return slots_[i];
}

void point_map_insert(PointMap& map, float x, float y, std::uint32_t value) {
    if ((map.count_ + 1) * 2 > map.size_) map.grow();
    PointMap::Slot& slot = map.find_slot(x, y);
    if (!slot.used) ++map.count_;
    slot = PointMap::Slot{x, y, value, 1};
}

std::uint32_t point_map_find_or_insert(PointMap& map, float x, float y, std::uint32_t value) {
    if ((map.count_ + 1) * 2 > map.size_) map.grow();
    PointMap::Slot& slot = map.find_slot(x, y);
    if (slot.used) return slot.value;
    slot = PointMap::Slot{x, y, value, 1};
    ++map.count_;
    return value;
}

std::optional<std::uint32_t> point_map_lookup(const PointMap& map, float x, float y) {
    if (map.count_ == 0) return std::nullopt;
    const PointMap::Slot& slot = map.find_slot(x, y);
    if (!slot.used) return std::nullopt;
    return slot.value;
}

}  // namespace qx::tess
