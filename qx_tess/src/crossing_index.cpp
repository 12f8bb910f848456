// The crossing index. A band records each pair of entries at most once, so a table maps every
// pair to the position of its crossing. Only swaps make new neighbours (at most four pairs each),
// and each new neighbour pair found in the table puts its position on a min-heap. A position is
// checked again when it comes to the top, since a later swap can part its entries, and dropped
// when it is not of neighbours or lies before the cursor. Every position whose entries are
// neighbours is on the heap, so its top gives the first such position: a band with k crossings
// costs O(k log k) where scanning on from the cursor costs O(k^2).
#include "qx_base/panic.hpp"
#include "sweep_core.hpp"

#include <algorithm>
#include <bit>
#include <functional>

namespace qx::tess {
namespace {

bool are_neighbours(const SweepCore& s, const SweepIntersection& i) {
    return s.active.next[i.a] == i.b || s.active.next[i.b] == i.a;
}

std::uint64_t slot_of(std::uint64_t lo, std::uint64_t hi, std::uint64_t mask) {
    std::uint64_t h = lo * 0x9E3779B97F4A7C15ull + hi;
    h ^= h >> 29;
    h *= 0xBF58476D1CE4E5B9ull;
    h ^= h >> 32;
    return h & mask;
}

CrossingPairSlot* find_pair(CrossingIndex& index, std::uint64_t a, std::uint64_t b) {
    const std::uint64_t lo = std::min(a, b), hi = std::max(a, b);
    const std::uint64_t mask = index.table.size() - 1;
    for (std::uint64_t at = slot_of(lo, hi, mask);; at = (at + 1) & mask) {
        CrossingPairSlot& slot = index.table[at];
        if (slot.lo == NO_INDEX) return nullptr;
        if (slot.lo == lo && slot.hi == hi) return &slot;
    }
}

void push_ready(CrossingIndex& index, std::uint64_t position) {
    index.ready.push(position);
    std::push_heap(index.ready.begin(), index.ready.end(), std::greater<>{});
}

void build(SweepCore& s, std::uint64_t from, std::uint64_t end) {
    CrossingIndex& index = s.crossing_index;
    const std::uint64_t length = std::bit_ceil(std::max<std::uint64_t>(16, 2 * (end - from)));
    index.table.clear();
    index.table.reserve(length);
    for (std::uint64_t i = 0; i < length; ++i) index.table.push(CrossingPairSlot{NO_INDEX, NO_INDEX, 0});
    index.ready.clear();
    const std::uint64_t mask = length - 1;
    for (std::uint64_t p = from; p < end; ++p) {
        const SweepIntersection& i = s.intersections[p];
        const std::uint64_t lo = std::min(i.a, i.b), hi = std::max(i.a, i.b);
        std::uint64_t at = slot_of(lo, hi, mask);
        while (index.table[at].lo != NO_INDEX) at = (at + 1) & mask;
        index.table[at] = CrossingPairSlot{lo, hi, p};
        if (are_neighbours(s, i)) index.ready.push(p);
    }
    std::make_heap(index.ready.begin(), index.ready.end(), std::greater<>{});
    index.built = true;
}

}  // namespace

std::uint64_t indexed_neighbour_crossing(SweepCore& s, std::uint64_t from, std::uint64_t end) {
    CrossingIndex& index = s.crossing_index;
    if (!index.built) build(s, from, end);
    while (!index.ready.empty()) {
        const std::uint64_t p = index.ready[0];
        if (p >= from && p < end && are_neighbours(s, s.intersections[p])) return p;
        std::pop_heap(index.ready.begin(), index.ready.end(), std::greater<>{});
        index.ready.pop();
    }
    return end;
}

void note_crossing_moved(SweepCore& s, std::uint64_t from, std::uint64_t to) {
    CrossingIndex& index = s.crossing_index;
    if (!index.built) return;
    const SweepIntersection& moving = s.intersections[from];
    const SweepIntersection& taken = s.intersections[to];
    CrossingPairSlot* slot_moving = find_pair(index, moving.a, moving.b);
    CrossingPairSlot* slot_taken = find_pair(index, taken.a, taken.b);
    QX_ASSERT(slot_moving && slot_taken, "a crossing at {} or {} is missing from the crossing index", from, to);
    slot_moving->position = to;
    slot_taken->position = from;
}

void note_entries_swapped(SweepCore& s, std::uint64_t a, std::uint64_t b) {
    CrossingIndex& index = s.crossing_index;
    if (!index.built) return;
    for (const std::uint64_t e : {a, b}) {
        for (const std::uint64_t other : {s.active.prev[e], s.active.next[e]}) {
            if (other == NO_INDEX) continue;
            if (const CrossingPairSlot* slot = find_pair(index, e, other)) push_ready(index, slot->position);
        }
    }
}

}  // namespace qx::tess
