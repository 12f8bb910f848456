#include "loading/bit_tree.hpp"
#include "qx_base/panic.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <random>
#include <vector>

namespace qx::core::loading {
namespace {

// What a load job does: clamp the focus, take the nearest untaken page, mark it.
std::vector<std::uint64_t> take(BitTree& tree, std::uint64_t focus, std::size_t count) {
    std::vector<std::uint64_t> out;
    for (std::size_t i = 0; i < count; ++i) {
        const auto page = tree.nearest_unset(std::min(focus, tree.len() - 1));
        if (!page) break;
        tree.set_bit(*page);
        out.push_back(*page);
    }
    return out;
}

TEST(BitTree, ChoosesNearestFirstWithTiesGoingUp) {
    struct Case {
        const char* name;
        std::uint64_t n;
        std::vector<std::pair<std::uint64_t, std::size_t>> steps;  // (focus, how many to take)
        std::vector<std::uint64_t> pages;
    };
    const std::vector<Case> cases = {
        {"a single page whatever the focus", 1, {{5, 2}}, {0}},
        {"ten pages around 5", 10, {{5, 11}}, {5, 6, 4, 7, 3, 8, 2, 9, 1, 0}},
        {"a focus past the end starts at the last page", 10, {{1000, 3}}, {9, 8, 7}},
        {"the focus moves", 100, {{0, 3}, {40, 5}}, {0, 1, 2, 40, 41, 39, 42, 38}},
    };
    for (const auto& c : cases) {
        BitTree tree(c.n);
        std::vector<std::uint64_t> pages;
        for (auto [focus, count] : c.steps) {
            for (auto p : take(tree, focus, count)) pages.push_back(p);
        }
        EXPECT_EQ(pages, c.pages) << c.name;
    }
}

TEST(BitTree, SixtyFivePagesAroundTheMiddleEndWithPageZero) {
    BitTree tree(65);
    const auto pages = take(tree, 32, 66);
    ASSERT_EQ(pages.size(), 65u);
    EXPECT_EQ((std::vector<std::uint64_t>(pages.begin(), pages.begin() + 5)), (std::vector<std::uint64_t>{32, 33, 31, 34, 30}));
    EXPECT_EQ(pages[63], 64u);
    EXPECT_EQ(pages[64], 0u);
    EXPECT_FALSE(tree.nearest_unset(0));
}

TEST(BitTree, LevelsHoldOneWordPer64BelowUpToASingleWord) {
    for (auto [n, words] : std::vector<std::pair<std::uint64_t, std::size_t>>{
             {1, 1}, {64, 1}, {65, 3}, {4096, 65}, {4097, 68}, {10000, 161}, {262144, 4161}, {262145, 4165}}) {
        EXPECT_EQ(BitTree(n).word_count(), words) << n;
    }
}

// The order a plain scan gives: smallest distance, ties to the higher index.
std::optional<std::uint64_t> scan_nearest(const std::vector<bool>& taken, std::uint64_t p) {
    for (std::uint64_t d = 0; d < taken.size(); ++d) {
        if (p + d < taken.size() && !taken[p + d]) return p + d;
        if (d <= p && d > 0 && !taken[p - d]) return p - d;
    }
    return std::nullopt;
}

TEST(BitTree, AgreesWithAPlainScanAcrossWordAndLevelBoundaries) {
    std::mt19937_64 random(2024);
    std::vector<std::uint64_t> sizes = {2, 63, 64, 65, 127, 4095, 4096, 4097, 8192, 262144, 262145, 300000};
    for (int i = 0; i < 4; ++i) sizes.push_back(1 + random() % 300000);  // and a few at random
    for (const auto n : sizes) {
        BitTree tree(n);
        std::vector<bool> taken(n, false);
        // Take pages in runs around moving foci (dense near the focus, as a load does), then
        // compare single choices at random positions, including the boundaries.
        const std::size_t choices = n <= 5000 ? n + 1 : 4000;
        for (std::size_t i = 0; i < choices; ++i) {
            std::uint64_t focus = random() % n;
            if (i % 7 == 0) focus = (random() % (n / 64 + 1)) * 64 % n;          // a word start
            if (i % 11 == 0) focus = std::min<std::uint64_t>(n - 1, (random() % (n / 4096 + 1)) * 4096 + 4095);
            const auto expected = scan_nearest(taken, focus);
            ASSERT_EQ(tree.nearest_unset(focus), expected) << "n=" << n << " focus=" << focus << " step " << i;
            if (!expected) break;
            tree.set_bit(*expected);
            taken[*expected] = true;
            // Also take a whole run elsewhere so that words and levels fill up.
            if (n > 5000 && i % 50 == 0) {
                const auto start = random() % n;
                for (std::uint64_t k = start; k < std::min(n, start + 5000); ++k) {
                    tree.set_bit(k);
                    taken[k] = true;
                }
            }
        }
    }
}

TEST(BitTree, APositionOutsideTheTreeStopsTheProgram) {
    EXPECT_EXIT((void)BitTree(10).nearest_unset(10), ::testing::ExitedWithCode(base::PANIC_EXIT_STATUS),
                "tried to find index 10 in BitTree, but the len was 10");
}

}  // namespace
}  // namespace qx::core::loading
