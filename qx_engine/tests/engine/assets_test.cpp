/*
 * Checks how asset changes become events and how strong handles keep an asset in place. Most tests
 * drive an App frame by frame and compare the events of the update just run, including their
 * order; the last one uses the collection alone and takes its events directly.
 */
#include "qx_engine/assets.hpp"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

namespace qx::engine {
namespace {

struct Mesh {
    std::string name;
};
using Event = AssetEvent<Mesh>;
using Kind = Event::Kind;

// The asset events published in the frame that just ran.
std::vector<Event> frame_events(App& app) {
    std::vector<Event> out;
    for (const auto& stored : app.world().resource<Events<Event>>().current()) out.push_back(stored.event);
    return out;
}

TEST(Assets, EveryChangeBecomesAnEventInTheFrameItHappens) {
    App app;
    app.add_plugins(AssetPlugin{}).init_asset<Mesh>();
    auto& assets = app.world().resource_mut<Assets<Mesh>>();
    const auto handle = assets.add(Mesh{"page"});
    const auto id = handle.id();
    // No handle keeps this one, so it stays until it is removed explicitly.
    const auto untracked = assets.add_untracked(Mesh{"kept"});
    app.update();
    EXPECT_EQ(frame_events(app), (std::vector<Event>{{Kind::Added, id}, {Kind::Added, untracked}}));

    // Mutable access through get_mut is what reports the change. Inserting over an existing id
    // likewise counts as Modified, not as a second Added.
    app.world().resource_mut<Assets<Mesh>>().get_mut(handle)->name = "page 2";
    app.world().resource_mut<Assets<Mesh>>().insert(untracked, Mesh{"kept 2"});
    app.update();
    EXPECT_EQ(frame_events(app), (std::vector<Event>{{Kind::Modified, id}, {Kind::Modified, untracked}}));

    // A frame without changes must publish nothing, so earlier events are not repeated.
    app.update();
    EXPECT_TRUE(frame_events(app).empty());

    EXPECT_EQ(app.world().resource_mut<Assets<Mesh>>().remove(untracked)->name, "kept 2");
    app.update();
    EXPECT_EQ(frame_events(app), (std::vector<Event>{{Kind::Removed, untracked}}));
    EXPECT_EQ(app.world().resource<Assets<Mesh>>().get(handle)->name, "page 2");
}

TEST(Assets, TheLastStrongHandleGoingMakesTheAssetUnusedAndRemovesIt) {
    App app;
    app.add_plugins(AssetPlugin{}).init_asset<Mesh>();
    auto first = app.world().resource_mut<Assets<Mesh>>().add(Mesh{"glyphs"});
    const auto id = first.id();
    auto second = first;
    EXPECT_EQ(first.strong_count(), 2);
    app.update();

    // One of two handles goes, which must leave the asset in place and raise no event.
    first = {};
    app.update();
    EXPECT_EQ(frame_events(app), std::vector<Event>{});
    EXPECT_TRUE(app.world().resource<Assets<Mesh>>().contains(id));

    // The join ensures the drop has happened before the update that should notice it.
    std::thread([h = std::move(second)]() mutable { h = {}; }).join();  // dropped on a worker
    app.update();
    // Both events arrive in the same frame, Unused ahead of Removed.
    EXPECT_EQ(frame_events(app), (std::vector<Event>{{Kind::Unused, id}, {Kind::Removed, id}}));
    EXPECT_FALSE(app.world().resource<Assets<Mesh>>().contains(id));

    // The slot is reused under a new generation; the old id stays dead.
    const auto again = app.world().resource_mut<Assets<Mesh>>().add(Mesh{"next"});
    EXPECT_EQ(again.id().index, id.index);
    EXPECT_EQ(app.world().resource<Assets<Mesh>>().get(id), nullptr);
}

TEST(Assets, AnAssetRemovedWhileHandlesRemainIsUnusedWhenTheLastGoes) {
    App app;
    app.add_plugins(AssetPlugin{}).init_asset<Mesh>();
    auto& assets = app.world().resource_mut<Assets<Mesh>>();
    auto held = assets.add(Mesh{"page"});
    const auto id = held.id();
    app.update();
    // Explicit removal does not wait for held, which still refers to the old id.
    ASSERT_TRUE(app.world().resource_mut<Assets<Mesh>>().remove(id));
    // The slot is reused at once; its new asset's handle must never report the old id.
    auto next = app.world().resource_mut<Assets<Mesh>>().add(Mesh{"next"});
    ASSERT_EQ(next.id().index, id.index);
    app.update();
    // Only the removal is reported for the old id, because held is still alive; its Unused follows
    // once that handle goes.
    EXPECT_EQ(frame_events(app), (std::vector<Event>{{Kind::Removed, id}, {Kind::Added, next.id()}}));

    held = {};
    app.update();
    EXPECT_EQ(frame_events(app), (std::vector<Event>{{Kind::Unused, id}}));
    EXPECT_TRUE(app.world().resource<Assets<Mesh>>().contains(next.id()));
    // One more frame shows that the release is not reported twice.
    app.update();
    EXPECT_EQ(frame_events(app), std::vector<Event>{});
}

TEST(Assets, AStrongHandleCanBeRecoveredWhileOneIsAlive) {
    Assets<Mesh> assets;
    auto handle = assets.add(Mesh{"a"});
    const auto id = handle.id();
    auto recovered = assets.get_strong_handle(id);
    EXPECT_EQ(recovered, handle);
    // The recovered handle counts as a strong one, so both must go before the id can no longer be
    // recovered.
    handle = {};
    recovered = {};
    EXPECT_FALSE(assets.get_strong_handle(id).valid());
    const auto events = assets.take_events();
    // The removal shows up without any app update, since no App exists in this test.
    EXPECT_EQ(events.back(), (Event{Kind::Removed, id}));
}

}  // namespace
}  // namespace qx::engine
