#include "qx_engine/app.hpp"
#include "qx_engine/time.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace qx::engine {
namespace {

struct Journal {
    std::vector<std::string> lines;
};

template <int N>
void step(ResMut<Journal> journal) {
    journal->lines.push_back(std::to_string(N));
}

template <class Label>
void record_label(ResMut<Journal> journal) {
    auto name = std::string(type_name<Label>());
    journal->lines.push_back(name.substr(name.rfind(':') + 1));
}

template <class... Labels>
App app_recording() {
    App app;
    app.init_resource<Journal>();
    (app.add_systems(Labels{}, record_label<Labels>), ...);
    return app;
}

std::vector<std::string> take_lines(App& app) {
    return std::exchange(app.world().resource_mut<Journal>().lines, {});
}

TEST(MainSchedule, StartUpRunsOnceBeforeTheFirstFrameThenTheFrameListEveryUpdate) {
    auto app = app_recording<Last, Update, PostStartup, First, Startup, PreUpdate, PreStartup, PostUpdate>();
    app.update();
    EXPECT_EQ(take_lines(app), (std::vector<std::string>{"PreStartup", "Startup", "PostStartup", "First",
                                                          "PreUpdate", "Update", "PostUpdate", "Last"}));
    app.update();
    EXPECT_EQ(take_lines(app), (std::vector<std::string>{"First", "PreUpdate", "Update", "PostUpdate", "Last"}));
}

struct Inputs {};
struct Actions {};
struct NeverCreated {};
struct Boot {};

TEST(MainSchedule, ReplacedOrderRunsExactlyItsLabelsAndSkipsUnknownOnes) {
    auto app = app_recording<Startup, Boot, First, Update, Inputs, Actions, Last>();
    auto& order = app.world().resource_mut<MainScheduleOrder>();
    order.set_startup_labels(schedule_labels<Boot, NeverCreated>());
    order.set_labels(schedule_labels<Actions, NeverCreated, Update, Inputs>());
    app.update();
    app.update();
    EXPECT_EQ(take_lines(app),
              (std::vector<std::string>{"Boot", "Actions", "Update", "Inputs", "Actions", "Update", "Inputs"}));
}

struct SetA {};
struct SetB {};

TEST(Schedule, OrderFollowsConstraintsAndOtherwiseTheAddOrder) {
    struct Case {
        const char* name;
        std::function<void(App&)> add;
        std::vector<std::string> order;
    };
    const std::vector<Case> cases = {
        {"add order", [](App& a) { a.add_systems(Update{}, systems(step<3>, step<1>, step<2>)); }, {"3", "1", "2"}},
        {"before and after",
         [](App& a) {
             a.add_systems(Update{}, system(step<3>).after(step<2>));
             a.add_systems(Update{}, system(step<1>).before(step<2>));
             a.add_systems(Update{}, step<2>);
         },
         {"1", "2", "3"}},
        {"chain", [](App& a) { a.add_systems(Update{}, chain(step<2>, step<3>, step<1>)); }, {"2", "3", "1"}},
        {"chain against later systems",
         [](App& a) {
             a.add_systems(Update{}, system(step<9>).after(step<1>));
             a.add_systems(Update{}, chain(step<2>, step<1>));
         },
         {"2", "1", "9"}},
        {"sets ordered against each other",
         [](App& a) {
             a.add_systems(Update{}, systems(step<1>, step<2>).in_set<SetB>());
             a.add_systems(Update{}, systems(step<3>, step<4>).in_set<SetA>());
             a.configure_sets(Update{}, set<SetA>().before<SetB>());
         },
         {"3", "4", "1", "2"}},
        {"system after a set",
         [](App& a) {
             a.add_systems(Update{}, system(step<5>).after_set<SetA>());
             a.add_systems(Update{}, system(step<6>).in_set<SetA>());
         },
         {"6", "5"}},
        {"set before a system",
         [](App& a) {
             a.add_systems(Update{}, step<7>);
             a.add_systems(Update{}, system(step<8>).in_set<SetA>());
             a.configure_sets(Update{}, set<SetA>().before_system(step<7>));
         },
         {"8", "7"}},
    };
    for (const auto& c : cases) {
        App app;
        app.init_resource<Journal>();
        c.add(app);
        app.update();
        EXPECT_EQ(take_lines(app), c.order) << c.name;
    }
}

struct Enabled {};
bool odd_frame(Res<FrameCount> frames) { return frames->value % 2 == 1; }

TEST(Schedule, RunConditionsOfSystemsAndSetsGateEachRun) {
    App app;
    app.init_resource<Journal>().add_plugins(FrameCountPlugin{});
    app.add_systems(Update{}, system(step<1>).run_if(resource_exists<Enabled>));
    app.add_systems(Update{}, system(step<2>).in_set<SetA>());
    app.configure_sets(Update{}, set<SetA>().run_if(odd_frame));
    app.update();  // frame 0: neither
    app.insert_resource(Enabled{});
    app.update();  // frame 1: both
    app.update();  // frame 2: only the first
    EXPECT_EQ(take_lines(app), (std::vector<std::string>{"1", "2", "1"}));
}

void count_runs(Local<int> runs, ResMut<Journal> journal) {
    journal->lines.push_back(std::to_string(++*runs));
}

TEST(Schedule, EverySystemInstanceOwnsItsLocal) {
    App app;
    app.init_resource<Journal>();
    app.add_systems(Update{}, count_runs).add_systems(Last{}, count_runs);
    app.update();
    app.update();
    EXPECT_EQ(take_lines(app), (std::vector<std::string>{"1", "1", "2", "2"}));
}

TEST(ScheduleDeathTest, AnOrderingCycleStopsTheProgramNamingItsSystems) {
    EXPECT_EXIT(
        {
            App app;
            app.init_resource<Journal>();
            app.add_systems(Update{}, system(step<1>).before(step<2>));
            app.add_systems(Update{}, system(step<2>).before(step<1>));
            app.update();
        },
        ::testing::ExitedWithCode(base::PANIC_EXIT_STATUS), "schedule .*Update has an ordering cycle among: void .*ResMut.* at 0x[0-9a-f]+, void");
}

}  // namespace
}  // namespace qx::engine

namespace qx::engine {
namespace {

void exit_on_third_frame(Res<FrameCount> frames, EventWriter<AppExit> exit) {
    if (frames->value == 2) exit.send(AppExit::error(3));
}

TEST(AppRun, TheRunnerIsReplaceableAndAnExitEventEndsALoopingRun) {
    App app;
    app.add_plugins(FrameCountPlugin{}).add_systems(Update{}, exit_on_third_frame);
    app.set_runner(run_until_exit);
    EXPECT_EQ(app.run().code, 3);
    EXPECT_EQ(app.world().resource<FrameCount>().value, 3u);

    App custom;
    int updates = 0;
    custom.set_runner([&](App& a) {
        a.update();
        a.update();
        updates = 2;
        return AppExit::success();
    });
    EXPECT_TRUE(custom.run().is_success());
    EXPECT_EQ(updates, 2);
    EXPECT_EQ(App::empty().run().code, 0);  // an application with nothing in it still runs once
}

}  // namespace
}  // namespace qx::engine
