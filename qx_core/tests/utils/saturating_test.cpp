/*
 * Checks conversions and sums that clamp to the range of the result type instead of overflowing:
 * floating-point values to unsigned integers and to list indices, then 64-bit addition and
 * multiplication.
 */
#include "utils/saturating.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace qx::core::utils {
namespace {

TEST(Saturating, FloatToU32TruncatesAndSaturates) {
    constexpr float NAN_VALUE = std::numeric_limits<float>::quiet_NaN();
    constexpr float INF = std::numeric_limits<float>::infinity();
    // 4294967040 is 2^32 - 256, the largest float below 2^32, and must pass unchanged; the next
    // float, 2^32, is already one too many.
    const std::pair<float, std::uint32_t> cases[] = {
        {0.0F, 0},
        {0.99F, 0},
        {-3.5F, 0},
        {NAN_VALUE, 0},
        {-INF, 0},
        {2466.9F, 2466},
        {4294967040.0F, 4294967040u},
        {4294967296.0F, 4294967295u},
        {1e30F, 4294967295u},
        {INF, 4294967295u},
    };
    for (const auto& [value, expected] : cases) {
        EXPECT_EQ(saturating_u32(value), expected) << value;
    }
    EXPECT_EQ(saturating_truncate<std::uint64_t>(1e30), std::numeric_limits<std::uint64_t>::max());
    EXPECT_EQ(saturating_truncate<std::uint8_t>(255.9), 255);
    EXPECT_EQ(saturating_truncate<std::uint8_t>(256.0F), 255);
}

}  // namespace
TEST(Saturating, FloatToIndexRoundsAndClampsToTheLastIndex) {
    EXPECT_EQ(saturating_index(std::nan(""), 9), 0U);
    EXPECT_EQ(saturating_index(-3.0, 9), 0U);
    // Halves round up here: 4.5 gives 5, where rounding to even would give 4.
    EXPECT_EQ(saturating_index(4.5, 9), 5U);
    EXPECT_EQ(saturating_index(1e300, 9), 9U);
    EXPECT_EQ(saturating_index(std::numeric_limits<double>::infinity(), 9), 9U);
}

TEST(Saturating, SizeSumsAndProductsStopAtTheMaximum) {
    constexpr std::uint64_t MAX = std::numeric_limits<std::uint64_t>::max();
    EXPECT_EQ(saturating_add(2, 3), 5U);
    // Plain unsigned addition would wrap to 0 here.
    EXPECT_EQ(saturating_add(MAX - 1, 2), MAX);
    // The operands are 32-bit, but the product 2^40 needs 64 bits.
    EXPECT_EQ(saturating_mul(1U << 20, 1U << 20), std::uint64_t{1} << 40);
    EXPECT_EQ(saturating_mul(std::uint64_t{1} << 32, std::uint64_t{1} << 32), MAX);
}

}  // namespace qx::core::utils
