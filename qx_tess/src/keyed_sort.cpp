#include "keyed_sort.hpp"

#include "panic.hpp"

#include <algorithm>
#include <bit>
#include <utility>
#include <vector>

namespace qx::tess {

std::uint32_t float_order_key(float f) {
    const auto bits = std::bit_cast<std::uint32_t>(f + 0.0f);
    return (bits & 0x80000000u) != 0 ? ~bits : bits | 0x80000000u;
}

void sort_keyed(std::span<KeyedIndex> items, std::span<KeyedIndex> scratch) {
    QX_ASSERT(scratch.size() >= items.size(), "sort of {} items given scratch for {}", items.size(), scratch.size());
    const std::size_t n = items.size();
    if (n < 2) return;
    KeyedIndex* const data = items.data();
    // Runs: non-decreasing ones as they are, strictly decreasing ones reversed (no equal keys
    // to change places). `starts` holds each run's first index, then n.
    std::vector<std::size_t> starts;
    for (std::size_t i = 0; i < n;) {
        starts.push_back(i);
        std::size_t j = i + 1;
        if (j < n && data[j].key < data[i].key) {
            while (j < n && data[j].key < data[j - 1].key) ++j;
            std::reverse(data + i, data + j);
        } else {
            while (j < n && data[j].key >= data[j - 1].key) ++j;
        }
        i = j;
    }
    starts.push_back(n);
    // Merges [a, a_end) and [b, b_end) into out, taking from a on equal keys.
    const auto merge = [](const KeyedIndex* a, const KeyedIndex* a_end, const KeyedIndex* b,
                          const KeyedIndex* b_end, KeyedIndex* out) {
        while (a != a_end && b != b_end) {
            if (b->key < a->key) {
                *out++ = *b++;
            } else {
                *out++ = *a++;
            }
        }
        out = std::copy(a, a_end, out);
        std::copy(b, b_end, out);
    };
    // Neighbouring runs merged pairwise until one is left, between the two buffers.
    KeyedIndex* from = data;
    KeyedIndex* to = scratch.data();
    while (starts.size() > 2) {
        std::size_t kept = 0;
        std::size_t r = 0;
        for (; r + 2 < starts.size(); r += 2) {
            merge(from + starts[r], from + starts[r + 1], from + starts[r + 1], from + starts[r + 2], to + starts[r]);
            starts[kept++] = starts[r];
        }
        if (r + 1 < starts.size()) {  // an odd run out
            std::copy(from + starts[r], from + starts[r + 1], to + starts[r]);
            starts[kept++] = starts[r];
        }
        starts[kept++] = n;
        starts.resize(kept);
        std::swap(from, to);
    }
    if (from != data) std::copy(from, from + n, data);
}

}  // namespace qx::tess
