#include "keyed_sort.hpp"

#include "qx_base/panic.hpp"

#include <algorithm>
#include <bit>
#include <cmath>
#include <memory>
#include <utility>
#include <vector>

namespace qx::tess {

// Up to this many keys sort by insertion.
constexpr std::size_t SMALL_BUCKET = 16;
// Buckets per key: more buckets leave fewer keys sharing one, whose order costs mispredictions.
constexpr std::size_t BUCKETS_PER_KEY = 2;

namespace {

// Stable: runs in the given order are found and merged pairwise.
void merge_runs(std::span<KeyedIndex> items, std::span<KeyedIndex> scratch) {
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

// Inserts from[0..n) one by one into out[0..n) in key order (stable); from may be out itself.
void insert_sorted(const KeyedIndex* from, KeyedIndex* out, std::size_t n) {
    for (std::size_t i = 0; i < n; ++i) {
        const KeyedIndex item = from[i];
        std::size_t j = i;
        while (j > 0 && item.key < out[j - 1].key) {
            out[j] = out[j - 1];
            --j;
        }
        out[j] = item;
    }
}

float key_height(std::uint64_t key) {
    const auto bits = static_cast<std::uint32_t>(key >> 32);
    return std::bit_cast<float>((bits & 0x80000000u) != 0 ? bits & 0x7FFFFFFFu : ~bits);
}

}  // namespace

void sort_keyed(std::span<KeyedIndex> items, std::span<KeyedIndex> scratch) {
    QX_ASSERT(scratch.size() >= items.size(), "sort of {} items given scratch for {}", items.size(), scratch.size());
    const std::size_t n = items.size();
    if (n <= SMALL_BUCKET) {
        insert_sorted(items.data(), items.data(), n);
        return;
    }
    // Buckets over the heights' range: the bucket of a height never decreases as the height
    // grows (float subtraction and scaling round monotonically), so the buckets are in order
    // and only their contents need sorting, a few keys each when the heights spread out.
    std::uint64_t low_key = items[0].key, high_key = low_key;  // the keys order as the heights
    for (const KeyedIndex& item : items) {
        low_key = std::min(low_key, item.key);
        high_key = std::max(high_key, item.key);
    }
    const float low = key_height(low_key);
    const float range = key_height(high_key) - low;
    if (!(range > 0.0f) || !std::isfinite(range)) {
        merge_runs(items, scratch);
        return;
    }
    const std::size_t m = BUCKETS_PER_KEY * n;
    const float scale = static_cast<float>(m) / range;
    // Each key's bucket, counted; then the keys placed bucket by bucket (stable).
    const auto buckets = std::make_unique_for_overwrite<std::uint32_t[]>(n + m + 1);
    std::uint32_t* const bucket_of = buckets.get();
    std::uint32_t* const starts = buckets.get() + n;
    std::fill(starts, starts + m + 1, 0u);
    for (std::size_t i = 0; i < n; ++i) {
        const float place = (key_height(items[i].key) - low) * scale;
        const auto b = static_cast<std::uint32_t>(std::min(static_cast<std::size_t>(place), m - 1));
        bucket_of[i] = b;
        ++starts[b + 1];
    }
    std::uint32_t crowded = 0;
    for (std::size_t b = 1; b <= m; ++b) {
        crowded = std::max(crowded, starts[b]);
        starts[b] += starts[b - 1];
    }
    for (std::size_t i = 0; i < n; ++i) scratch[starts[bucket_of[i]]++] = items[i];
    if (crowded <= SMALL_BUCKET) {
        // Keys are out of order only within a bucket: inserted back one by one, each moves a few
        // places at most.
        insert_sorted(scratch.data(), items.data(), n);
        return;
    }
    std::copy(scratch.data(), scratch.data() + n, items.data());
    std::size_t begin = 0;
    for (std::size_t b = 0; b < m; ++b) {  // starts[b] now ends bucket b
        const std::size_t end = starts[b];
        if (end - begin > 1) merge_runs(items.subspan(begin, end - begin), scratch.subspan(begin, end - begin));
        begin = end;
    }
}

}  // namespace qx::tess
