// The window shell in a real X server with a window manager: visibility, fullscreen, closing,
// the restored rectangle across maximize, the idle event loop and its wake-up, and signals.

#include "qx_shell/window/sdl_event_listeners.hpp"
#include "qx_shell/window/sdl_windows.hpp"
#include "shell_support.hpp"

#include <SDL2/SDL.h>

#include <atomic>
#include <condition_variable>
#include <csignal>
#include <ctime>
#include <future>
#include <memory>
#include <mutex>
#include <thread>

namespace qx::engine::testing {

using namespace qx::shell;
namespace {

shell::Window test_window(bool visible) {
    shell::Window window;
    window.title = "shell test";
    window.resolution = {400, 300, 1.0f};
    window.position = shell::WindowPosition{100, 120};
    window.visible = visible;
    return window;
}

shell::Window& record(World& world) { return *world.get<shell::Window>(primary_window(world)); }

TEST(WindowShell, HiddenWindowShowsGoesFullscreenAndBackThenCloseEndsTheRun) {
    struct Seen {
        int closing_frames = 0;
        bool despawned_after_closing = false;
    };
    auto seen = std::make_shared<Seen>();
    Script script;
    script
        .then("created hidden", [](World& w) {
            const auto g = x_geometry(x_window_id(w));
            return g.width == 400 && !g.viewable && !record(w).visible;
        })
        .then("shown", [](World& w) {
            record(w).visible = true;
            return x_geometry(x_window_id(w)).viewable;
        })
        .then("fullscreen", [](World& w) {
            record(w).mode = shell::WindowMode::BorderlessFullscreen;
            const auto state = run_command("xprop -id " + x_window_id(w) + " _NET_WM_STATE");
            const auto g = x_geometry(x_window_id(w));
            return contains(state, "_NET_WM_STATE_FULLSCREEN") && g.width == 1920 && g.height == 1080 &&
                   record(w).physical_width() == 1920;
        })
        .then("windowed again", [](World& w) {
            record(w).mode = shell::WindowMode::Windowed;
            const auto state = run_command("xprop -id " + x_window_id(w) + " _NET_WM_STATE");
            return !contains(state, "_NET_WM_STATE_FULLSCREEN") && x_geometry(x_window_id(w)).width == 400 &&
                   record(w).physical_width() == 400;
        })
        .then("close requested", [](World& w) {
            run_command("wmctrl -i -c " + x_window_id(w));
            return true;
        })
        .then("closing", [](World&) { return false; });  // the run ends from here
    App app = make_window_app(test_window(false), std::move(script));
    app.add_systems(PostUpdate{}, [seen](Query<Entity, With<shell::ClosingWindow>> closing, EventReader<shell::WindowClosed> closed) {
        for (auto [e] : closing) seen->closing_frames += (void(e), 1);
        if (!closed.is_empty() && seen->closing_frames > 0) seen->despawned_after_closing = true;
    });
    const AppExit exit = app.run();
    EXPECT_EQ(exit.code, 0);
    EXPECT_EQ(app.world().resource<Script>().at, 5u) << "the run ended before the close request";
    EXPECT_EQ(seen->closing_frames, 1) << "the closing marker lasts exactly one frame";
    EXPECT_EQ(app.world().resource<shell::SdlWindows>().size(), 0u);
}

TEST(WindowShell, RestoredRectangleSurvivesMaximizeAndRestore) {
    auto normal = std::make_shared<shell::WindowPlacement>();
    Script script;
    script
        .then("visible and placed", [](World& w) {
            const auto* p = w.get<shell::WindowPlacement>(primary_window(w));
            return x_geometry(x_window_id(w)).viewable && p->width == 400 && p->height == 300;
        })
        .then("moved by the program", [normal](World& w) {
            record(w).position = shell::WindowPosition{150, 170};
            const auto* p = w.get<shell::WindowPlacement>(primary_window(w));
            if (p->x != 150 || p->y != 170) return false;
            *normal = *p;
            return true;
        })
        .then("maximized", [normal](World& w) {
            run_command("wmctrl -i -r " + x_window_id(w) + " -b add,maximized_vert,maximized_horz");
            const auto* p = w.get<shell::WindowPlacement>(primary_window(w));
            return p->maximized && record(w).maximized && record(w).physical_width() > 1000;
        })
        .then("rectangle kept while maximized", [normal](World& w) {
            const auto* p = w.get<shell::WindowPlacement>(primary_window(w));
            EXPECT_EQ(*p, (shell::WindowPlacement{normal->x, normal->y, 400, 300, true, false}));
            return true;
        })
        .then("restored", [normal](World& w) {
            run_command("wmctrl -i -r " + x_window_id(w) + " -b remove,maximized_vert,maximized_horz");
            const auto* p = w.get<shell::WindowPlacement>(primary_window(w));
            return !p->maximized && !record(w).maximized && record(w).physical_width() == 400;
        })
        .then("same rectangle after restore", [normal](World& w) {
            const auto* p = w.get<shell::WindowPlacement>(primary_window(w));
            EXPECT_EQ(*p, *normal);
            return true;
        })
        .then("maximized by the program", [](World& w) {
            record(w).maximized = true;
            const auto state = run_command("xprop -id " + x_window_id(w) + " _NET_WM_STATE");
            return contains(state, "_NET_WM_STATE_MAXIMIZED_HORZ") && w.get<shell::WindowPlacement>(primary_window(w))->maximized;
        })
        .then("restored by the program", [normal](World& w) {
            record(w).maximized = false;
            const auto* p = w.get<shell::WindowPlacement>(primary_window(w));
            if (p->maximized || record(w).physical_width() != 400) return false;
            EXPECT_EQ(*p, *normal);
            w.resource_mut<Events<AppExit>>().send(AppExit::success());
            return true;
        });
    App app = make_window_app(test_window(true), std::move(script));
    EXPECT_EQ(app.run().code, 0);
    EXPECT_EQ(app.world().resource<Script>().at, 8u);
}

double process_cpu_seconds() {
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
}

using Clock = std::chrono::steady_clock;

// Far beyond what any wait of these tests takes on a working loop: it only turns a hang into a
// failure.
constexpr auto HANG_BOUND = std::chrono::seconds(60);

// What the event loop did, for a thread beside it: the updates (counted by the test's Update
// system through updated(), which signals waiters) and the SDL events the loop took. Wake-ups
// through the proxy are no SDL events the listeners see.
class LoopWatch {
public:
    struct Counts {
        std::uint64_t updates = 0;
        std::uint64_t events = 0;
        Clock::time_point last_update{};
    };
    static std::shared_ptr<LoopWatch> install(App& app) {
        auto watch = std::make_shared<LoopWatch>();
        app.world().resource_mut<SdlEventListeners>().listeners.emplace_back([watch](World&, const SDL_Event&) {
            std::lock_guard lock(watch->mutex_);
            ++watch->counts_.events;
        });
        return watch;
    }
    void updated() {
        {
            std::lock_guard lock(mutex_);
            ++counts_.updates;
            counts_.last_update = Clock::now();
        }
        changed_.notify_all();
    }
    Counts counts() {
        std::lock_guard lock(mutex_);
        return counts_;
    }
    // Waits until `holds(counts)` or `bound` has passed; whether it holds.
    template <class Predicate>
    bool wait_for(Clock::duration bound, Predicate holds) {
        std::unique_lock lock(mutex_);
        return changed_.wait_for(lock, bound, [&] { return holds(counts_); });
    }

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    Counts counts_;  // guarded by mutex_
};

// The loop runs one update at a time, after the events that woke it; an update that no SDL
// event explains is the one that may be under way when a count is taken. Any more mean that the
// loop turned on its own.
bool turned_on_its_own(const LoopWatch::Counts& from, const LoopWatch::Counts& to) {
    return to.updates - from.updates > to.events - from.events + 1;
}

// Idle: rounds of a window in which nothing the test does can wake the loop (it may only update
// for an SDL event of the X server), then one wake-up through the proxy, which must bring an
// update. The wake-up latency is a figure for the log only.
TEST(WindowShell, IdleReactiveLoopSleepsAndWakesThroughTheProxy) {
    constexpr int ROUNDS = 5;
    constexpr auto IDLE_WINDOW = std::chrono::milliseconds(400);
    struct Round {
        LoopWatch::Counts idle_from, idle_to;
        bool turned_on_its_own = false;
        bool woke = false;
        double wake_ms = -1;
    };
    auto visible = std::make_shared<std::atomic<bool>>(false);
    auto done = std::make_shared<std::atomic<bool>>(false);
    App app = make_window_app(test_window(true), Script{});
    const auto forever = UpdateMode::reactive(std::chrono::milliseconds::max());
    app.insert_resource(WindowUpdateSettings{forever, forever});
    const auto watch = LoopWatch::install(app);
    app.add_systems(Update{}, [visible, done, watch](Commands commands, Query<const RawWindowHandle&> handles) {
        if (!*visible) {
            for (auto [h] : handles) {
                if (x_geometry(std::to_string(h.window)).viewable) *visible = true;
            }
            // While it is not shown, keep the loop turning with a redraw request each frame.
            if (!*visible) commands.add([](World& w) { w.resource_mut<Events<RequestRedraw>>().send({}); });
        }
        if (*done) commands.add([](World& w) { w.resource_mut<Events<AppExit>>().send(AppExit::success()); });
        watch->updated();
    });
    const shell::EventLoopProxy proxy = app.world().resource<shell::EventLoopProxy>();

    std::vector<Round> rounds;
    double idle_cpu = 0;
    Clock::duration idle_time{};
    std::thread driver([&] {
        const bool shown = watch->wait_for(HANG_BOUND, [&](const LoopWatch::Counts&) { return visible->load(); });
        for (int i = 0; shown && i < ROUNDS; ++i) {
            Round& round = rounds.emplace_back();
            const double cpu0 = process_cpu_seconds();
            const auto idle_start = Clock::now();
            round.idle_from = watch->counts();
            // Ends early only when the loop turns on its own.
            round.turned_on_its_own = watch->wait_for(
                IDLE_WINDOW, [&](const LoopWatch::Counts& now) { return turned_on_its_own(round.idle_from, now); });
            round.idle_to = watch->counts();
            idle_cpu += process_cpu_seconds() - cpu0;
            idle_time += Clock::now() - idle_start;

            const auto sent = Clock::now();
            proxy.send_wake();
            round.woke = watch->wait_for(
                HANG_BOUND, [&](const LoopWatch::Counts& now) { return now.updates > round.idle_to.updates; });
            if (!round.woke) break;
            round.wake_ms = std::chrono::duration<double, std::milli>(watch->counts().last_update - sent).count();
        }
        *done = true;
        proxy.send_wake();
        // A loop that lost a wake-up may lose this one too; SDL's quit event ends it all the same.
        if (!rounds.empty() && !rounds.back().woke) {
            SDL_Event quit{};
            quit.type = SDL_QUIT;
            SDL_PushEvent(&quit);
        }
    });
    const AppExit exit = app.run();
    driver.join();
    EXPECT_EQ(exit.code, 0);
    ASSERT_TRUE(*visible) << "the window did not show within " << HANG_BOUND.count() << " s";

    const double idle_seconds = std::chrono::duration<double>(idle_time).count();
    std::printf("idle CPU: %.4f s over %.2f s; wake-up latencies (ms):", idle_cpu, idle_seconds);
    for (const Round& round : rounds) std::printf(" %.2f", round.wake_ms);
    std::printf("\n");
    RecordProperty("idle_cpu_seconds", std::to_string(idle_cpu));
    for (std::size_t i = 0; i < rounds.size(); ++i) {
        const Round& round = rounds[i];
        EXPECT_FALSE(round.turned_on_its_own)
            << "round " << i << ": " << round.idle_to.updates - round.idle_from.updates << " updates for "
            << round.idle_to.events - round.idle_from.events << " SDL events while idle";
        EXPECT_TRUE(round.woke) << "round " << i << ": a wake-up brought no update in " << HANG_BOUND.count() << " s";
    }
    ASSERT_EQ(rounds.size(), std::size_t(ROUNDS)) << "the rounds end at a lost wake-up";
    // A loop that waits by polling uses about all of its time, one that sleeps next to none.
    EXPECT_LT(idle_cpu, idle_seconds / 2) << "an idle reactive loop must sleep";
    // Once the loop has ended, the proxy drops wake-ups without an error.
    EXPECT_FALSE(proxy.send_wake());
}

TEST(WindowShell, InterruptAndTerminationSignalsEndTheRunThroughAppExit) {
    for (int signal : {SIGINT, SIGTERM}) {
        Script script;
        script.then("visible", [](World& w) { return x_geometry(x_window_id(w)).viewable; })
            .then("signalled", [signal](World&) {
                std::raise(signal);
                return true;
            })
            .then("ending", [](World&) { return false; });
        App app = make_window_app(test_window(true), std::move(script));
        EXPECT_EQ(app.run().code, 0) << "signal " << signal;
        EXPECT_EQ(app.world().resource<Script>().at, 2u) << "signal " << signal;
    }
}

// A reactive wait with a time-out ends without any event. A time-out counts from the start of
// an update, which comes after the Update systems of the update before; so an update that no
// SDL event brought comes at least one wait after the update two before it.
TEST(WindowShell, ReactiveWaitWithTimeOutRunsUpdatesWithoutEvents) {
    constexpr auto WAIT = std::chrono::milliseconds(100);
    constexpr std::size_t TIMED_OUT = 5;  // updates without events, after the first two
    struct Turn {
        Clock::time_point at;
        std::uint64_t events;  // SDL events the loop had taken by then
    };
    // The updates from the third on that no SDL event brought.
    auto without_events = [](const std::vector<Turn>& turns) {
        std::vector<std::size_t> found;
        for (std::size_t k = 2; k < turns.size(); ++k) {
            if (turns[k].events == turns[k - 1].events) found.push_back(k);
        }
        return found;
    };
    auto turns = std::make_shared<std::vector<Turn>>();
    auto given_up = std::make_shared<std::atomic<bool>>(false);
    App app = make_window_app(test_window(true), Script{});
    const auto short_wait = UpdateMode::reactive_low_power(WAIT);
    app.insert_resource(WindowUpdateSettings{short_wait, short_wait});
    const auto watch = LoopWatch::install(app);
    app.add_systems(Update{}, [=](EventWriter<AppExit> exit) {
        if (*given_up) {
            exit.send(AppExit::error(2));
            return;
        }
        turns->push_back({Clock::now(), watch->counts().events});
        if (without_events(*turns).size() == TIMED_OUT) exit.send(AppExit::success());
    });
    // Should the time-outs not end the waits, a wake-up ends the run after the bound.
    const EventLoopProxy proxy = app.world().resource<EventLoopProxy>();
    std::promise<void> ended;
    std::thread watchdog([&proxy, &given_up, ended = ended.get_future()] {
        if (ended.wait_for(HANG_BOUND) == std::future_status::ready) return;
        *given_up = true;
        proxy.send_wake();
    });
    const AppExit exit = app.run();
    ended.set_value();
    watchdog.join();
    ASSERT_FALSE(*given_up) << "fewer than " << TIMED_OUT << " updates without events in " << HANG_BOUND.count()
                            << " s: the waits did not time out";
    EXPECT_EQ(exit.code, 0);
    const auto found = without_events(*turns);
    ASSERT_EQ(found.size(), TIMED_OUT);
    for (std::size_t k : found) {
        const auto gap = std::chrono::duration<double, std::milli>((*turns)[k].at - (*turns)[k - 2].at).count();
        // 0.9: the loop counts what is left of the wait in whole milliseconds.
        EXPECT_GE(gap, 0.9 * double(WAIT.count())) << "update " << k << " came before its wait ran out";
    }
}

}  // namespace
}  // namespace qx::engine::testing
