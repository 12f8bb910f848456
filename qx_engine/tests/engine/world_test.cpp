#include "qx_engine/app.hpp"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

namespace qx::engine {
namespace {

struct Score {
    int value = 0;
};
struct WritePlan {
    std::vector<bool> write_on_frame;  // by frame index
    std::size_t frame = 0;
};
struct Seen {
    std::vector<bool> before_writer;
    std::vector<bool> after_writer;
    std::vector<bool> writer_sees_own;
};

void writer(ResMut<Score> score, ResMut<WritePlan> plan, ResMut<Seen> seen) {
    seen->writer_sees_own.push_back(score.is_changed());
    if (plan.read().write_on_frame[plan.read().frame]) score->value += 1;
    (void)score.read();  // reading through a ResMut marks nothing
    ++plan->frame;
}
void observe_early(Res<Score> score, ResMut<Seen> seen) { seen->before_writer.push_back(score.is_changed()); }
void observe_late(Res<Score> score, ResMut<Seen> seen) { seen->after_writer.push_back(score.is_changed()); }

TEST(ChangeDetection, ASystemSeesEachChangeOnceAtItsNextRunButNotItsOwn) {
    App app;
    app.init_resource<Score>().init_resource<Seen>();
    app.insert_resource(WritePlan{{false, true, false, false, true}});
    app.add_systems(First{}, observe_early).add_systems(Update{}, writer).add_systems(Last{}, observe_late);
    for (int frame = 0; frame < 5; ++frame) app.update();
    const auto& seen = app.world().resource<Seen>();
    // Frame 0 sees the insertion; the writes of frames 1 and 4 are seen in the same frame by a
    // later system and in the next frame by an earlier one.
    EXPECT_EQ(seen.before_writer, (std::vector<bool>{true, false, true, false, false}));
    EXPECT_EQ(seen.after_writer, (std::vector<bool>{true, true, false, false, true}));
    EXPECT_EQ(seen.writer_sees_own, (std::vector<bool>{true, false, false, false, false}));
}

TEST(ChangeDetection, ADirectWorldChangeBetweenFramesIsSeen) {
    App app;
    app.init_resource<Score>().init_resource<Seen>().add_systems(Update{}, observe_late);
    app.update();
    app.update();
    app.world().resource_mut<Score>().value = 5;
    app.update();
    EXPECT_EQ(app.world().resource<Seen>().after_writer, (std::vector<bool>{true, false, true}));
}

TEST(Resources, InsertReplacesInitKeepsRemoveGivesBack) {
    World world;
    world.insert_resource(Score{1});
    EXPECT_EQ(world.init_resource<Score>().value, 1);
    world.insert_resource(Score{2});
    EXPECT_EQ(world.resource<Score>().value, 2);
    EXPECT_EQ(world.remove_resource<Score>()->value, 2);
    EXPECT_FALSE(world.contains_resource<Score>());
    EXPECT_FALSE(world.remove_resource<Score>().has_value());
    EXPECT_EQ(world.init_resource<Score>().value, 0);
}

void optional_reader(std::optional<Res<Score>> score, ResMut<Seen> seen) { seen->after_writer.push_back(score.has_value()); }

TEST(Resources, OptionalParametersSeeAbsenceMissingRequiredOnesStopTheProgram) {
    App app;
    app.init_resource<Seen>().add_systems(Update{}, optional_reader);
    app.update();
    app.insert_resource(Score{});
    app.update();
    app.world().remove_resource<Score>();
    app.update();
    EXPECT_EQ(app.world().resource<Seen>().after_writer, (std::vector<bool>{false, true, false}));
    EXPECT_EXIT(
        {
            App bad;
            bad.init_resource<Seen>().add_systems(Update{}, observe_late);
            bad.update();
        },
        ::testing::ExitedWithCode(base::PANIC_EXIT_STATUS), "resource .*Score requested by system .* does not exist");
}

struct NativeHandle {
    int id = 3;
};

TEST(Resources, MainThreadResourcesPanicWhenTouchedFromAnotherThread) {
    World world;
    world.insert_main_thread_resource(NativeHandle{});
    EXPECT_EQ(world.resource<NativeHandle>().id, 3);
    EXPECT_EXIT(std::thread([&] { (void)world.resource<NativeHandle>(); }).join(),
                ::testing::ExitedWithCode(base::PANIC_EXIT_STATUS), "main-thread resource .*NativeHandle accessed from another thread");
}

// ---- Commands ----------------------------------------------------------------------------------

struct Marker {};
struct Counts {
    std::vector<std::size_t> markers;
    std::vector<bool> has_score;
};
void spawn_marker(Commands commands) {
    commands.spawn(Marker{});
    commands.insert_resource(Score{9});
}
void count_markers(Query<const Marker&> markers, std::optional<Res<Score>> score, ResMut<Counts> counts) {
    counts->markers.push_back(markers.count());
    counts->has_score.push_back(score.has_value());
}

TEST(Commands, TakeEffectAtTheEndOfTheirScheduleNotBefore) {
    App app;
    app.init_resource<Counts>();
    app.add_systems(Update{}, chain(spawn_marker, count_markers)).add_systems(PostUpdate{}, count_markers);
    app.update();
    const auto& counts = app.world().resource<Counts>();
    EXPECT_EQ(counts.markers, (std::vector<std::size_t>{0, 1}));
    EXPECT_EQ(counts.has_score, (std::vector<bool>{false, true}));
}

TEST(Commands, DespawnAndInsertApplyInOrderAndSkipDeadEntities) {
    World world;
    CommandQueue queue;
    Commands commands(world, queue);
    const Entity a = world.spawn(Score{1});
    const Entity b = commands.spawn(Marker{});
    commands.despawn(a);
    commands.insert(a, Marker{});  // a is gone by then
    commands.insert(b, Score{2});
    queue.apply(world);
    EXPECT_FALSE(world.is_alive(a));
    ASSERT_TRUE(world.is_alive(b));
    EXPECT_TRUE(world.has<Marker>(b));
    EXPECT_EQ(world.get<Score>(b)->value, 2);
}

// ---- Queries -----------------------------------------------------------------------------------

struct Position {
    int x = 0;
};
struct Camera {};
struct Hidden {};

TEST(Query, FiltersAndRowsFollowTheTerms) {
    World world;
    const Entity shown = world.spawn(Position{1}, Camera{});
    world.spawn(Position{2});
    world.spawn(Position{3}, Camera{}, Hidden{});
    world.spawn(Camera{});

    Query<Entity, Position&, With<Camera>, Without<Hidden>> visible(world);
    std::vector<std::pair<Entity, int>> rows;
    for (auto [entity, position] : visible) {
        position.x *= 10;
        rows.emplace_back(entity, position.x);
    }
    EXPECT_EQ(rows, (std::vector<std::pair<Entity, int>>{{shown, 10}}));
    EXPECT_EQ(Query<const Position&>(world).count(), 3u);
    EXPECT_EQ((Query<Entity, Without<Position>>(world).count()), 1u);
    EXPECT_FALSE((Query<Position&, With<Hidden>>(world).get(shown).has_value()));
}

TEST(Query, SingleNeedsExactlyOneMatch) {
    struct Case {
        int cameras;
        std::optional<QuerySingleError> error;
    };
    for (const auto& c : std::vector<Case>{{0, QuerySingleError::NoEntities},
                                           {1, std::nullopt},
                                           {2, QuerySingleError::MultipleEntities}}) {
        World world;
        world.spawn(Position{7});
        for (int i = 0; i < c.cameras; ++i) world.spawn(Position{i}, Camera{});
        const auto single = Query<const Position&, With<Camera>>(world).single();
        if (c.error) {
            ASSERT_FALSE(single.has_value()) << c.cameras;
            EXPECT_EQ(single.error(), *c.error) << c.cameras;
        } else {
            ASSERT_TRUE(single.has_value());
            EXPECT_EQ(std::get<0>(*single).x, 0);
        }
    }
}

TEST(World, DespawnedIdsStayInvalidWhenTheirSlotIsReused) {
    World world;
    const Entity old = world.spawn(Position{1});
    world.despawn(old);
    const Entity reused = world.spawn(Position{2});
    EXPECT_EQ(reused.index, old.index);
    EXPECT_FALSE(world.is_alive(old));
    EXPECT_EQ(world.get<Position>(old), nullptr);
    EXPECT_EQ(world.get<Position>(reused)->x, 2);
}

}  // namespace
}  // namespace qx::engine
