#pragma once
// SegmentsTree: a count per segment (a page's annotations, a page's panel rows) with prefix sums
// in logarithmic time (a Fenwick tree). An index at or past the size is a broken invariant.

#include "qx_base/panic.hpp"

#include <cstdint>
#include <vector>

namespace qx::core::utils {

class SegmentsTree {
public:
    SegmentsTree() = default;
    explicit SegmentsTree(std::size_t size) : counts_(size, 0), tree_(size, 0) {}

    std::size_t size() const { return counts_.size(); }
    bool empty() const { return counts_.empty(); }
    std::uint64_t get(std::size_t index) const {
        QX_ASSERT(index < size(), "segment {} out of range ({} segments)", index, size());
        return counts_[index];
    }

    void set(std::size_t index, std::uint64_t count) {
        QX_ASSERT(index < size(), "segment {} out of range ({} segments)", index, size());
        const std::uint64_t delta = count - counts_[index];  // wraps: added modulo 2^64
        counts_[index] = count;
        for (std::size_t i = index + 1; i <= tree_.size(); i += i & (~i + 1)) {
            tree_[i - 1] += delta;
        }
    }

    // The sum of the counts of segments [0, end).
    std::uint64_t prefix_sum(std::size_t end) const {
        QX_ASSERT(end <= size(), "prefix end {} out of range ({} segments)", end, size());
        std::uint64_t sum = 0;
        for (std::size_t i = end; i > 0; i -= i & (~i + 1)) {
            sum += tree_[i - 1];
        }
        return sum;
    }

    std::uint64_t total() const { return prefix_sum(size()); }

private:
    std::vector<std::uint64_t> counts_;
    std::vector<std::uint64_t> tree_;  // 1-based Fenwick nodes stored at i - 1
};

}  // namespace qx::core::utils
