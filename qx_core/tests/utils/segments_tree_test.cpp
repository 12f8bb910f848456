// SegmentsTree: a worked example, the degenerate lengths, misuse, and a differential run against
// a plain array of counts.
#include "utils/segments_tree.hpp"

#include "panic_capture.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <numeric>
#include <random>
#include <string>
#include <vector>

namespace qx::core::utils {
namespace {

using testing::panic_message;

// Segment s gets counts[s] items, and zeros are set explicitly too.
SegmentsTree tree_of(const std::vector<std::uint64_t>& counts) {
    SegmentsTree tree(counts.size());
    for (std::size_t s = 0; s < counts.size(); ++s) {
        tree.set(s, counts[s]);
    }
    return tree;
}

TEST(SegmentsTree, FiveSegmentsAnswerPrefixFindAndNeighbours) {
    // Segment 0 holds items 0 and 1, segment 2 holds items 2 to 4 and segment 4 holds item 5;
    // segments 1 and 3 are empty.
    const SegmentsTree tree = tree_of({2, 0, 3, 0, 1});
    EXPECT_EQ(tree.total(), 6U);
    EXPECT_EQ(tree.prefix(0), 0U);
    // A prefix leaves out the segment itself: 2 + 0 + 3 = 5. Segment 3 is empty, so prefix(4) is
    // the same.
    EXPECT_EQ(tree.prefix(3), 5U);
    EXPECT_EQ(tree.prefix(4), 5U);
    EXPECT_EQ(tree.find(0), (SegmentItem{0, 0}));
    // Items 0 and 1 lie in segment 0, so item 4 is at offset 4 - 2 = 2 in segment 2.
    EXPECT_EQ(tree.find(4), (SegmentItem{2, 2}));
    EXPECT_EQ(tree.find(5), (SegmentItem{4, 0}));
    // The search wraps from the last segment round to the first; prev_nonempty(0) below wraps the
    // other way.
    EXPECT_EQ(tree.next_nonempty(4), 0U);
    EXPECT_EQ(tree.next_nonempty(2), 4U);
    EXPECT_EQ(tree.next_nonempty(0), 2U);
    EXPECT_EQ(tree.prev_nonempty(0), 4U);
    EXPECT_EQ(tree.prev_nonempty(4), 2U);
    EXPECT_EQ(tree.prev_nonempty(1), 0U);
}

TEST(SegmentsTree, OneSegmentHoldsEveryItemAndIsItsOwnNeighbour) {
    SegmentsTree tree(1);
    EXPECT_EQ(tree.total(), 0U);
    tree.set(0, 7);
    EXPECT_EQ(tree.total(), 7U);
    EXPECT_EQ(tree.prefix(0), 0U);
    EXPECT_EQ(tree.find(6), (SegmentItem{0, 6}));
    // The search goes full circle and comes back to the only segment that has items.
    EXPECT_EQ(tree.next_nonempty(0), 0U);
    EXPECT_EQ(tree.prev_nonempty(0), 0U);
}

TEST(SegmentsTree, LengthZeroHasNoItemsAndRefusesEveryIndex) {
    const SegmentsTree tree(0);
    EXPECT_EQ(tree.len(), 0U);
    EXPECT_EQ(tree.total(), 0U);
    // set needs a tree that is not const, so it gets one of its own.
    SegmentsTree writable(0);
    EXPECT_EQ(panic_message([&] { writable.set(0, 1); }),
              "segment_index 0 out of range for a SegmentsTree of length 0");
    EXPECT_EQ(panic_message([&] { (void)tree.prefix(0); }),
              "segment_index 0 out of range for a SegmentsTree of length 0");
    EXPECT_EQ(panic_message([&] { (void)tree.find(0); }),
              "item_index 0 out of range for 0 total items");
    EXPECT_EQ(panic_message([&] { (void)tree.next_nonempty(0); }), "the `SegmentsTree` was empty");
    EXPECT_EQ(panic_message([&] { (void)tree.prev_nonempty(0); }), "the `SegmentsTree` was empty");
}

TEST(SegmentsTree, MisuseStopsWithItsMessage) {
    SegmentsTree tree = tree_of({2, 0, 3});
    EXPECT_EQ(panic_message([&] { tree.set(3, 1); }),
              "segment_index 3 out of range for a SegmentsTree of length 3");
    EXPECT_EQ(panic_message([&] { (void)tree.prefix(7); }),
              "segment_index 7 out of range for a SegmentsTree of length 3");
    // Valid items are 0 to 4, so an index equal to the total is the first one refused.
    EXPECT_EQ(panic_message([&] { (void)tree.find(5); }),
              "item_index 5 out of range for 5 total items");
    // Index 1 is in range here, but all four counts are zero, so there is no neighbour to return.
    const SegmentsTree empty(4);
    EXPECT_EQ(panic_message([&] { (void)empty.next_nonempty(1); }), "the `SegmentsTree` was empty");
    EXPECT_EQ(panic_message([&] { (void)empty.prev_nonempty(1); }), "the `SegmentsTree` was empty");
}

// The answers of a plain array of counts.
struct Counts {
    std::vector<std::uint64_t> counts;

    // Sums the counts before s. s may equal the length, which is how total() gets its answer. The
    // 64-bit zero makes the whole sum run in 64 bits.
    std::uint64_t prefix(std::size_t s) const {
        return std::accumulate(counts.begin(), counts.begin() + static_cast<std::ptrdiff_t>(s),
                               std::uint64_t{0});
    }
    std::uint64_t total() const { return prefix(counts.size()); }
    // The item must be below total(), otherwise the loop runs past the end of the counts. With {2,
    // 0, 3}, item 4 becomes 2 after segment 0, stays 2 after segment 1 and stops in segment 2 as
    // {2, 2}.
    SegmentItem find(std::uint64_t item) const {
        std::size_t s = 0;
        // An empty segment always meets this condition, so an item never lands in one.
        while (item >= counts[s]) {
            item -= counts[s++];
        }
        return {s, item};
    }
    // Steps before it tests, so s itself is returned only after a full circle. If every count is
    // zero the loop never ends, so callers check total() first.
    std::size_t next_nonempty(std::size_t s) const {
        do {
            s = (s + 1) % counts.size();
        } while (counts[s] == 0);
        return s;
    }
    std::size_t prev_nonempty(std::size_t s) const {
        do {
            // Adding the length first keeps the unsigned subtraction from wrapping at s = 0: with
            // five segments, (0 + 5 - 1) % 5 = 4.
            s = (s + counts.size() - 1) % counts.size();
        } while (counts[s] == 0);
        return s;
    }
};

TEST(SegmentsTree, AgreesWithAPlainArrayOverRandomOperations) {
    // The fixed seed lets a failing run be repeated with the same standard library.
    std::mt19937_64 random(20261217);
    // Draws from 0 to n - 1. n must not be 0, as n - 1 would wrap to the largest 64-bit value.
    auto below = [&](std::uint64_t n) { return std::uniform_int_distribution<std::uint64_t>(0, n - 1)(random); };
    constexpr int OPERATIONS = 10'000;
    constexpr int PER_TREE = 250;
    // 10,000 operations at 250 per tree make 40 trees, each with a new random length from 1 to
    // 300.
    for (int started = 0; started < OPERATIONS; started += PER_TREE) {
        const std::size_t len = 1 + below(300);
        SegmentsTree tree(len);
        // Both sides start with all counts zero and then receive the same writes, so any
        // difference is a wrong answer.
        Counts plain{std::vector<std::uint64_t>(len, 0)};
        for (int op = 0; op < PER_TREE; ++op) {
            const std::size_t segment = below(len);
            SCOPED_TRACE(::testing::Message() << "len " << len << ", operation " << op);
            switch (below(5)) {
                case 0: {
                    // Sparse counts: zeros half the time, so the neighbour walks skip runs.
                    const std::uint64_t count = below(2) == 0 ? 0 : below(5);
                    tree.set(segment, count);
                    plain.counts[segment] = count;
                    break;
                }
                case 1: ASSERT_EQ(tree.prefix(segment), plain.prefix(segment)); break;
                case 2:
                    ASSERT_EQ(tree.total(), plain.total());
                    // An empty tree has no item to draw: below(0) would wrap and the plain find
                    // would run off its array.
                    if (plain.total() != 0) {
                        const std::uint64_t item = below(plain.total());
                        ASSERT_EQ(tree.find(item), plain.find(item));
                    }
                    break;
                case 3:
                    // The plain walk would loop forever on counts that are all zero.
                    if (plain.total() != 0) {
                        ASSERT_EQ(tree.next_nonempty(segment), plain.next_nonempty(segment));
                    }
                    break;
                default:
                    if (plain.total() != 0) {
                        ASSERT_EQ(tree.prev_nonempty(segment), plain.prev_nonempty(segment));
                    }
                    break;
            }
        }
    }
}

}  // namespace
}  // namespace qx::core::utils
