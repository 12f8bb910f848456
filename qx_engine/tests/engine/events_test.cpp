/*
 * Checks how long events last and which readers see them. In the first test a scripted sender runs
 * in Update, between a reader in First and two in PostUpdate, and each reader records one list per
 * frame. The second test builds a reader by hand around its own cursor.
 */
#include "qx_engine/app.hpp"

#include <gtest/gtest.h>

#include <vector>

namespace qx::engine {
namespace {

struct Ping {
    int n;
};
struct Sent {
    std::vector<int> on_frame;  // what to send, by frame; -1 sends nothing
    std::size_t frame = 0;
};
struct Received {
    // One inner list per update for each reader, empty where it saw nothing.
    std::vector<std::vector<int>> early, late, late_again;
};

void send_ping(EventWriter<Ping> writer, ResMut<Sent> sent) {
    // The frame index advances on each run, so on_frame needs at least as many entries as there
    // are updates: five for five here.
    const int n = sent->on_frame[sent->frame++];
    if (n >= 0) writer.send({n});
}
std::vector<int> drain(EventReader<Ping>& reader) {
    std::vector<int> out;
    for (const Ping& p : reader.read()) out.push_back(p.n);
    return out;
}
void read_early(EventReader<Ping> reader, ResMut<Received> r) { r->early.push_back(drain(reader)); }
void read_late(EventReader<Ping> reader, ResMut<Received> r) { r->late.push_back(drain(reader)); }
void read_late_again(EventReader<Ping> reader, ResMut<Received> r) { r->late_again.push_back(drain(reader)); }

TEST(Events, EachReaderSeesEachEventOnceWithinTwoFramesThenItIsGone) {
    App app;
    app.add_event<Ping>().init_resource<Received>().insert_resource(Sent{{1, -1, 2, -1, -1}});
    app.add_systems(First{}, read_early)
        .add_systems(Update{}, send_ping)
        .add_systems(PostUpdate{}, chain(read_late, read_late_again));
    for (int frame = 0; frame < 5; ++frame) app.update();
    using Frames = std::vector<std::vector<int>>;
    const auto& r = app.world().resource<Received>();
    // 1 is sent in frame 0 after read_early has run, so it lands in that reader's second list; 2,
    // sent in frame 2, lands in the fourth.
    EXPECT_EQ(r.early, (Frames{{}, {1}, {}, {2}, {}}));  // a reader before the writer: next frame
    EXPECT_EQ(r.late, (Frames{{1}, {}, {2}, {}, {}}));   // after the writer: the same frame
    EXPECT_EQ(r.late_again, r.late);                     // readers do not take from each other
    // 2 went out in the third of five updates, and the two that followed were enough to discard
    // it.
    EXPECT_EQ(app.world().resource<Events<Ping>>().len(), 0u);
}

TEST(Events, AReaderThatSkipsAFrameStillSeesTheEventsOfTheFrameBefore) {
    App app;
    app.add_event<Ping>();
    app.world().resource_mut<Events<Ping>>().send({7});
    app.update();  // swap: 7 moves to the older buffer
    // Starting at zero makes everything still stored count as unread, including the event sent
    // before the update.
    std::uint64_t cursor = 0;
    EventReader<Ping> reader(app.world().resource<Events<Ping>>(), cursor);
    EXPECT_EQ(drain(reader), std::vector<int>{7});
    EXPECT_TRUE(reader.is_empty());
    app.update();
    app.update();
    EXPECT_EQ(app.world().resource<Events<Ping>>().len(), 0u);
}

}  // namespace
}  // namespace qx::engine
