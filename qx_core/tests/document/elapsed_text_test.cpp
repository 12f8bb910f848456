/*
 * Checks the text written for a duration: a unit is chosen only once its integer part reaches 1,
 * so 999 stays in ns and 1'000 becomes 1µs, and trailing zeros of the fraction go.
 */
#include "document/elapsed_text.hpp"

#include <gtest/gtest.h>

namespace qx::core::document {
namespace {

TEST(ElapsedText, LargestUnitWithAnIntegerPartAndNoTrailingZeros) {
    using std::chrono::nanoseconds;
    const struct {
        std::int64_t nanoseconds;
        const char* text;
    } cases[] = {
        {0, "0ns"},
        {999, "999ns"},
        {1'000, "1µs"},
        {731'204'000, "731.204ms"},
        {2'500'000'000, "2.5s"},
        {1'000'000'001, "1.000000001s"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(elapsed_text(nanoseconds(c.nanoseconds)), c.text) << c.nanoseconds;
    }
}

}  // namespace
}  // namespace qx::core::document
