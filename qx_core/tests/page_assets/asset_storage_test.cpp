// A page asset's slot moving between its held value and the asset store.

#include "gpu_assets/storage_buffer.hpp"
#include "page_assets/asset_storage.hpp"
#include "panic_capture.hpp"

#include <gtest/gtest.h>

#include <vector>

namespace qx::core::page_assets {
namespace {

using Buffer = gpu_assets::VitrelStorageBuffer;
using Event = engine::AssetEvent<Buffer>;

// The words are all zero, so the tests recognise a buffer by its length.
Buffer words(std::size_t count) { return {utils::SharedArray<std::uint32_t>::zeroed(count)}; }

// The slot goes from held to stored and back, with a redundant call in each state to show that
// repeating a move changes nothing.
TEST(AssetStorageTest, StoringAndRemovingMoveTheValueOnceEachWay) {
    engine::Assets<Buffer> store;
    StoredAsset<Buffer> slot(words(3));
    remove_stored_asset(slot, store);
    EXPECT_FALSE(slot.is_stored()) << "a held value is left alone";

    store_asset(slot, store);
    store_asset(slot, store);
    ASSERT_TRUE(slot.is_stored() && slot.handle());
    EXPECT_EQ(store.len(), 1U) << "storing twice adds once";
    EXPECT_EQ(store.get(*slot.handle())->words.size(), 3U);
    // The id is copied while the slot is stored, because the slot holds the value itself after the
    // removal and the events are compared with this id.
    const auto id = *slot.stored_id();

    remove_stored_asset(slot, store);
    ASSERT_TRUE(slot.data());
    EXPECT_EQ(slot.data()->words.size(), 3U);
    EXPECT_EQ(store.len(), 0U);
    EXPECT_EQ(store.take_events(), (std::vector<Event>{{Event::Kind::Added, id},
                                                       {Event::Kind::Removed, id},
                                                       {Event::Kind::Unused, id}}))
        << "the released handle makes the removed asset unused, which drops its GPU copy";
    // Taking the events empties the queue, so a second take with no change in between finds
    // nothing.
    EXPECT_TRUE(store.take_events().empty());
}

TEST(AssetStorageTest, AWeakSlotIsRemovedLikeAStrongOne) {
    engine::Assets<Buffer> store;
    // add_untracked gives an id without a handle, so the slot built from it can name the asset but
    // has no handle to release.
    const auto id = store.add_untracked(words(2));
    StoredAsset<Buffer> slot(id);
    EXPECT_TRUE(slot.is_stored());
    EXPECT_EQ(slot.handle(), nullptr);
    remove_stored_asset(slot, store);
    ASSERT_TRUE(slot.data());
    EXPECT_EQ(slot.data()->words.size(), 2U);
    EXPECT_FALSE(store.contains(id));
}

TEST(AssetStorageTest, AStoredSlotWithoutItsAssetStopsTheProgram) {
    engine::Assets<Buffer> store;
    const auto id = store.add_untracked(words(1));
    // The asset is removed behind the slot's back. The slot still counts as stored, and taking the
    // value back panics with the id of the store's first asset.
    store.remove(id);
    StoredAsset<Buffer> slot(id);
    EXPECT_EQ(testing::panic_message([&] { remove_stored_asset(slot, store); }),
              "no stored asset under id 0 generation 0");
}

}  // namespace
}  // namespace qx::core::page_assets
