// The location ring: its room is allocated once and its oldest entry goes first.

#include "document/location.hpp"
#include "panic_capture.hpp"

#include <gtest/gtest.h>

namespace qx::core::document {
namespace {

PageLocation at(std::uint64_t page) {
    PageLocation location;
    location.page = page;
    return location;
}

// Pages 0 to 1023 fill the ring; then 1024, 1025 and 1026 each take the place of the oldest entry.
// The front is then page 3 and the back page 1026, which is CAPACITY + 2.
TEST(LocationRingTest, WrapsAroundItsFixedRoomOldestFirst) {
    LocationRing ring;
    EXPECT_EQ(ring.capacity(), LocationRing::CAPACITY);
    ring.push_back(at(0));
    const PageLocation* storage = &ring[0];
    for (std::uint64_t page = 1; page < LocationRing::CAPACITY; ++page) ring.push_back(at(page));
    EXPECT_TRUE(ring.full());
    for (std::uint64_t page = LocationRing::CAPACITY; page < LocationRing::CAPACITY + 3; ++page) {
        ring.pop_front();
        ring.push_back(at(page));
    }
    EXPECT_EQ(ring.size(), LocationRing::CAPACITY);
    EXPECT_EQ(ring[0].page, 3U);
    EXPECT_EQ(ring[LocationRing::CAPACITY - 1].page, LocationRing::CAPACITY + 2);
    // Index 1021 is page 1024, the first one written after the wrap, so it lies in the slot that
    // page 0 had.
    EXPECT_EQ(&ring[LocationRing::CAPACITY - 3], storage) << "the newest entries reuse the oldest slots";

    // The oldest entries are the ones kept: pages 3 and 4 remain.
    ring.truncate(2);
    EXPECT_EQ(ring.size(), 2U);
    EXPECT_EQ(ring[1].page, 4U);
    ring.push_back(at(9));
    EXPECT_EQ(ring[2].page, 9U);

    ring.clear();
    EXPECT_TRUE(ring.empty());
    ring.push_back(at(7));
    // Clearing also moves the front back to the first slot; it stood three slots further on
    // before.
    EXPECT_EQ(&ring[0], storage) << "clearing keeps the room";
}

TEST(LocationRingTest, MisuseStopsTheProgram) {
    LocationRing ring;
    EXPECT_EQ(testing::panic_message([&] { ring.pop_front(); }), "no location to drop");
    EXPECT_EQ(testing::panic_message([&] { (void)ring[0]; }), "location 0 of 0");
    // A full ring drops nothing by itself: the caller has to pop_front before push_back, as the
    // wrap test does.
    for (std::size_t i = 0; i < LocationRing::CAPACITY; ++i) ring.push_back(at(i));
    EXPECT_EQ(testing::panic_message([&] { ring.push_back(at(0)); }), "the location ring holds 1024 entries already");
}

}  // namespace
}  // namespace qx::core::document
