#include "utils/segments_tree.hpp"

#include "panic_capture.hpp"

#include <gtest/gtest.h>

#include <numeric>
#include <vector>

namespace qx::core::utils {
namespace {

TEST(SegmentsTree, PrefixSumsFollowEverySet) {
    SegmentsTree tree(7);
    std::vector<std::uint64_t> counts(7, 0);
    const std::pair<std::size_t, std::uint64_t> sets[] = {{3, 4}, {0, 1}, {6, 9}, {3, 0}, {5, 2}, {0, 7}};
    for (const auto& [index, count] : sets) {
        tree.set(index, count);
        counts[index] = count;
        for (std::size_t end = 0; end <= counts.size(); ++end) {
            EXPECT_EQ(tree.prefix_sum(end), std::accumulate(counts.begin(), counts.begin() + end, std::uint64_t{0}))
                << "after set(" << index << ", " << count << "), end " << end;
        }
    }
    EXPECT_EQ(tree.get(0), 7U);
    EXPECT_EQ(tree.total(), 18U);
}

TEST(SegmentsTree, IndexOutOfRangeIsABrokenInvariant) {
    SegmentsTree tree(2);
    EXPECT_EQ(testing::panic_message([&] { tree.set(2, 1); }), "segment 2 out of range (2 segments)");
    EXPECT_EQ(testing::panic_message([&] { (void)tree.prefix_sum(3); }), "prefix end 3 out of range (2 segments)");
}

}  // namespace
}  // namespace qx::core::utils
