/*
 * Checks an array whose copies share one storage: a copy sees the same data, writing is refused
 * while a second owner exists, and a move leaves its source empty.
 */
#include "panic_capture.hpp"
#include "utils/shared_array.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace qx::core::utils {
namespace {

TEST(SharedArray, CopiesShareMovesEmptyAndOnlyTheSoleOwnerWrites) {
    auto array = SharedArray<std::uint32_t>::zeroed(3);
    array.writable()[1] = 7;
    const SharedArray<std::uint32_t> copy = array;
    EXPECT_EQ(copy.data(), array.data());
    EXPECT_EQ(copy[1], 7u);
    // copy still holds the storage, so asking for write access must panic.
    EXPECT_NE(testing::panic_message([&] { array.writable()[0] = 1; }), "");

    SharedArray<std::uint32_t> moved = std::move(array);
    EXPECT_EQ(array.size(), 0u);  // NOLINT(bugprone-use-after-move): the moved-from state is the point
    EXPECT_EQ(array.span().size(), 0u);
    EXPECT_EQ(moved.size(), 3u);

    const std::vector<std::uint32_t> values{4, 5};
    auto copied = SharedArray<std::uint32_t>::copy_of(values);
    EXPECT_EQ(copied.owners(), 1);
    EXPECT_EQ(copied[1], 5u);
    // Zero length is valid and yields an empty writable span.
    EXPECT_TRUE(SharedArray<std::uint8_t>::zeroed(0).writable().empty());
}

}  // namespace
}  // namespace qx::core::utils
