// The window shell in a real X server with a window manager: visibility, fullscreen, closing,
// the restored rectangle across maximize, the idle event loop and its wake-up, and signals.

#include "shell_support.hpp"
#include "qx_shell/window/sdl_windows.hpp"

#include <sys/resource.h>

#include <algorithm>
#include <atomic>
#include <csignal>
#include <ctime>
#include <thread>

namespace qx::engine::testing {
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

TEST(WindowShell, IdleReactiveLoopSleepsAndWakesQuicklyThroughTheProxy) {
    using Clock = std::chrono::steady_clock;
    struct Shared {
        std::atomic<bool> visible{false};
        std::atomic<bool> done{false};
        std::atomic<std::uint64_t> updates{0};
        std::atomic<Clock::rep> last_update{0};
    };
    auto shared = std::make_shared<Shared>();
    App app = make_window_app(test_window(true), Script{});
    const auto forever = shell::UpdateMode::reactive(std::chrono::milliseconds::max());
    app.insert_resource(shell::WindowUpdateSettings{forever, forever});
    app.add_systems(Update{}, [shared](Commands commands, Query<const shell::RawWindowHandle&> handles) {
        shared->last_update = Clock::now().time_since_epoch().count();
        ++shared->updates;
        if (!shared->visible) {
            for (auto [h] : handles) {
                if (x_geometry(std::to_string(h.window)).viewable) shared->visible = true;
            }
            // Until it shows, keep the loop turning with a redraw request each frame.
            if (!shared->visible) commands.add([](World& w) { w.resource_mut<Events<shell::RequestRedraw>>().send({}); });
        }
        if (shared->done) commands.add([](World& w) { w.resource_mut<Events<AppExit>>().send(AppExit::success()); });
    });
    const shell::EventLoopProxy proxy = app.world().resource<shell::EventLoopProxy>();

    double idle_cpu = -1;
    std::uint64_t idle_updates = 0;
    std::vector<double> wake_ms;
    std::thread driver([&] {
        const auto deadline = Clock::now() + std::chrono::seconds(20);
        while (!shared->visible && Clock::now() < deadline) std::this_thread::sleep_for(std::chrono::milliseconds(20));
        std::this_thread::sleep_for(std::chrono::milliseconds(500));  // let start-up events drain
        const double cpu0 = process_cpu_seconds();
        const std::uint64_t updates0 = shared->updates;
        std::this_thread::sleep_for(std::chrono::seconds(3));
        idle_cpu = process_cpu_seconds() - cpu0;
        idle_updates = shared->updates - updates0;
        for (int i = 0; i < 5; ++i) {
            const std::uint64_t before = shared->updates;
            const auto sent = Clock::now();
            proxy.send_wake();
            while (shared->updates == before && Clock::now() - sent < std::chrono::seconds(2)) std::this_thread::yield();
            const auto woke = Clock::time_point(Clock::duration(shared->last_update.load()));
            wake_ms.push_back(std::chrono::duration<double, std::milli>(woke - sent).count());
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
        shared->done = true;
        proxy.send_wake();
    });
    const AppExit exit = app.run();
    driver.join();
    EXPECT_EQ(exit.code, 0);
    ASSERT_TRUE(shared->visible);
    RecordProperty("idle_cpu_seconds_over_3s", std::to_string(idle_cpu));
    std::printf("idle CPU over 3 s: %.4f s, idle updates: %llu, wake latencies (ms):", idle_cpu,
                static_cast<unsigned long long>(idle_updates));
    for (double ms : wake_ms) std::printf(" %.2f", ms);
    std::printf("\n");
    EXPECT_LT(idle_cpu, 0.15) << "an idle reactive loop must sleep";
    EXPECT_LE(idle_updates, 2u);
    ASSERT_EQ(wake_ms.size(), 5u);
    // The median, so that one late scheduling of the test process on a busy machine is no failure.
    std::vector<double> sorted = wake_ms;
    std::sort(sorted.begin(), sorted.end());
    EXPECT_LT(sorted[2], 50.0);
    for (double ms : wake_ms) EXPECT_LT(ms, 1000.0) << "a wake-up was lost";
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

TEST(WindowShell, ReactiveWaitWithTimeOutRunsUpdatesWithoutEvents) {
    using Clock = std::chrono::steady_clock;
    auto updates = std::make_shared<std::vector<Clock::time_point>>();
    App app = make_window_app(test_window(true), Script{});
    const auto short_wait = shell::UpdateMode::reactive_low_power(std::chrono::milliseconds(100));
    app.insert_resource(shell::WindowUpdateSettings{short_wait, short_wait});
    app.add_systems(Update{}, [updates](EventWriter<AppExit> exit) {
        updates->push_back(Clock::now());
        if (updates->size() == 12) exit.send(AppExit::success());
    });
    EXPECT_EQ(app.run().code, 0);
    ASSERT_EQ(updates->size(), 12u);
    // Start-up events may wake the loop early; after them the wait runs out every 100 ms.
    const auto span = std::chrono::duration<double, std::milli>(updates->back() - (*updates)[6]).count();
    EXPECT_GT(span, 5 * 100 * 0.9);
    EXPECT_LT(span, 5 * 100 * 2.0);
}

}  // namespace
}  // namespace qx::engine::testing
