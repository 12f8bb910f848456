// The primary window's systems on a world without a native window: placement arithmetic,
// the reveal frames, the update mode, fullscreen and closing.

#include "app/fullscreen.hpp"
#include "app/window_placement.hpp"
#include "app_support.hpp"
#include "utils/directories.hpp"

#include <gtest/gtest.h>

#include <limits>

namespace qx::core::app {
namespace {

using shell::KeyCode;
using shell::UpdateMode;
using shell::WindowMode;
using testing::primary_record;
using testing::run_systems;
using testing::spawn_primary_window;

// The saved size is first raised to the minimum, then the display nearest to the top-left corner
// is chosen, and the rectangle is shrunk and shifted to lie inside it. The maximized flag passes
// through unchanged.
TEST(WindowPlacement, SavedRectangleIsRaisedThenFittedOntoTheNearestDisplay) {
    // Side by side: the second display starts at x = 1920, where the first one ends, and is 56
    // pixels shorter.
    const std::vector<DisplayRect> two{{0, 0, 1920, 1080}, {1920, 0, 1280, 1024}};
    constexpr auto I32_MAX = std::numeric_limits<std::int32_t>::max();
    struct Case {
        const char* name;
        settings::WindowState saved;
        std::vector<DisplayRect> displays;
        settings::WindowState fitted;
    };
    // Worked through: 1500 + 800 = 2300 passes the right edge at 1920, so x becomes 1920 - 800 =
    // 1120. The corner (1920, 1080) touches the first display but lies below the second, hence
    // 1920 - 300 = 1620 and 1080 - 200 = 880. The corner (100, 500) is 100 away from both the edge
    // at 400 and the one at 600, and the later display wins. In the last case the right and bottom
    // edges of both rectangles saturate at the same maximum, so nothing sticks out.
    const Case cases[] = {
        {"too small is raised to 180 x 120", {10, 20, 100, 50, false}, two, {10, 20, 180, 120, false}},
        {"wholly inside is unchanged", {100, 100, 800, 600, true}, two, {100, 100, 800, 600, true}},
        {"sticking out to the right moves left", {1500, 100, 800, 600, false}, two, {1120, 100, 800, 600, false}},
        {"larger than its display takes the display", {2000, 10, 2000, 2000, false}, two, {1920, 0, 1280, 1024, false}},
        {"corner on the right edge counts as that display", {1920, 1080, 300, 200, false}, two,
         {1620, 880, 300, 200, false}},
        {"far outside moves onto the nearest display", {-5000, -5000, 640, 480, false}, two, {0, 0, 640, 480, false}},
        {"equal distances pick the later display", {100, 500, 300, 200, false},
         {{0, 0, 400, 400}, {0, 600, 400, 400}}, {100, 600, 300, 200, false}},
        {"no display keeps the raised rectangle", {-40, 30, 90, 700, false}, {}, {-40, 30, 180, 700, false}},
        {"edges saturate instead of wrapping, so this counts as inside", {I32_MAX, I32_MAX, 4000000000u, 4000000000u, false},
         {{I32_MAX - 100, I32_MAX - 100, 4000000000u, 4000000000u}},
         {I32_MAX, I32_MAX, 4000000000u, 4000000000u, false}},
    };
    for (const Case& c : cases) EXPECT_EQ(fit_window_state(c.saved, c.displays), c.fitted) << c.name;
}

TEST(WindowReveal, ShownOnTheThirdFrameReadyOnTheFourthFramesRequestedUntilThen) {
    engine::App app;
    spawn_primary_window(app, shell::Window{.visible = false});
    app.insert_resource(PrimaryWindowReady{})
        .insert_resource(UpdateModeManager{})
        .insert_resource(LatestWindowState{{50, 60, 700, 500, false}});
    engine::Schedule first(engine::label_of<engine::First>());
    first.add_systems(show_primary_window_after_first_frame_rendered);
    // Expected values after each of the six frames. Continuous updates are requested up to and
    // including the frame that sets ready, because an idle loop would not produce the frames being
    // counted.
    const bool visible[] = {false, false, true, true, true, true};
    const bool ready[] = {false, false, false, true, true, true};
    const bool continuous[] = {true, true, true, true, false, false};
    for (int frame = 0; frame < 6; ++frame) {
        // Drops the previous frame's request, as set_window_update_mode does in the next test;
        // otherwise a request from an early frame would still show in frames five and six.
        app.world().resource_mut<UpdateModeManager>() = {};
        first.run(app.world());
        EXPECT_EQ(primary_record(app).visible, visible[frame]) << "frame " << frame + 1;
        EXPECT_EQ(app.world().resource<PrimaryWindowReady>().ready, ready[frame]) << "frame " << frame + 1;
        EXPECT_EQ(app.world().resource<UpdateModeManager>().continuous, continuous[frame]) << "frame " << frame + 1;
    }
    // The window was spawned without a placement, so this rectangle can only come from
    // LatestWindowState.
    const auto& window = primary_record(app);
    EXPECT_EQ(window.position, (shell::WindowPosition{50, 60}));
    EXPECT_EQ(window.physical_width(), 700u);
}

// A continuous request beats a short wait, a short wait alone limits the sleep to 100 ms, and with
// neither the loop sleeps until an event. The mode must be chosen and the requests cleared even
// when there is no primary window.
TEST(UpdateMode, RequestsOfOneFrameChooseTheModeAndAreCleared) {
    struct Case {
        bool continuous, short_wait;
        UpdateMode::Kind kind;
        std::chrono::milliseconds wait;
        shell::PresentMode present;
    };
    const auto forever = std::chrono::milliseconds::max();
    const Case cases[] = {
        {false, false, UpdateMode::Kind::Reactive, forever, shell::PresentMode::AutoNoVsync},
        {false, true, UpdateMode::Kind::Reactive, std::chrono::milliseconds(100), shell::PresentMode::AutoNoVsync},
        {true, false, UpdateMode::Kind::Continuous, forever, shell::PresentMode::AutoVsync},
        {true, true, UpdateMode::Kind::Continuous, forever, shell::PresentMode::AutoVsync},
    };
    for (const Case& c : cases) {
        for (const bool with_window : {true, false}) {
            engine::App app;
            // Mailbox is neither of the expected present modes, so a system that leaves the window
            // alone fails the check.
            if (with_window) spawn_primary_window(app, shell::Window{.present_mode = shell::PresentMode::Mailbox});
            app.insert_resource(UpdateModeManager{c.continuous, c.short_wait}).init_resource<shell::WindowUpdateSettings>();
            run_systems(app, set_window_update_mode);
            const auto& settings = app.world().resource<shell::WindowUpdateSettings>();
            EXPECT_EQ(settings.focused_mode, settings.unfocused_mode);
            EXPECT_EQ(settings.focused_mode.kind, c.kind);
            // The wait and the event flags are compared for the reactive mode only; the wait in
            // the continuous rows is never looked at.
            if (c.kind == UpdateMode::Kind::Reactive) {
                EXPECT_EQ(settings.focused_mode.wait, c.wait);
                EXPECT_TRUE(settings.focused_mode.react_to_window_events && settings.focused_mode.react_to_user_events);
                EXPECT_FALSE(settings.focused_mode.react_to_device_events);
            }
            if (with_window) {
                EXPECT_EQ(primary_record(app).present_mode, c.present);
            }
            const auto& requests = app.world().resource<UpdateModeManager>();
            EXPECT_FALSE(requests.continuous || requests.short_wait);
        }
    }
}

struct FullscreenFixture : ::testing::Test {
    engine::App app;
    // A maximized window that is not minimized. It differs from the LatestWindowState inserted in
    // SetUp in every value, so a test can tell whether the placement was recorded.
    shell::WindowPlacement placement{30, 40, 800, 600, true, false};

    void SetUp() override {
        spawn_primary_window(app, {}, placement);
        app.insert_resource(LatestWindowState{{1, 2, 300, 200, false}})
            .insert_resource(utils::Action<ToggleFullscreen>{})
            .insert_resource(FrameExtents{0, 0})
            .init_resource<ui::GuiInputMask>()
            .init_resource<shell::ButtonInput<KeyCode>>()
            .init_resource<shell::ButtonInput<shell::MouseButton>>();
    }
    // One frame: the toggle when asked, the keys held and pressed in it.
    void frame(bool toggle, std::initializer_list<KeyCode> keys) {
        auto& input = app.world().resource_mut<shell::ButtonInput<KeyCode>>();
        // Releases the keys of the frame before; a modifier still held from there would block a
        // later Escape.
        input.reset_all();
        for (KeyCode key : keys) input.press(key);
        if (toggle) app.world().resource_mut<utils::Action<ToggleFullscreen>>().send({});
        run_systems(app, handle_fullscreen);
    }
    WindowMode mode() { return primary_record(app).mode; }
    settings::WindowState latest() { return app.world().resource<LatestWindowState>().state; }
};

TEST_F(FullscreenFixture, ToggleRecordsTheWindowedPlacementAndEscapeLeaves) {
    frame(true, {});
    EXPECT_EQ(mode(), WindowMode::BorderlessFullscreen);
    EXPECT_EQ(latest(), (settings::WindowState{30, 40, 800, 600, true}));
    // The toggle must be used up by the frame that handles it, or the next frame would switch
    // back.
    EXPECT_FALSE(app.world().resource<utils::Action<ToggleFullscreen>>().is_pending());

    frame(false, {KeyCode::ShiftLeft, KeyCode::Escape});
    frame(false, {KeyCode::SuperRight, KeyCode::Escape});
    EXPECT_EQ(mode(), WindowMode::BorderlessFullscreen) << "Escape with a modifier held does not leave";
    app.world().resource_mut<ui::GuiInputMask>().consume(settings::KeybindingButton::key(settings::ButtonKind::Escape));
    frame(false, {KeyCode::Escape});
    EXPECT_EQ(mode(), WindowMode::BorderlessFullscreen) << "Escape taken by the GUI does not leave";
    // The consumed Escape stays in the mask until it is cleared, and would hide the next press as
    // well.
    app.world().resource_mut<ui::GuiInputMask>().clear();
    frame(false, {KeyCode::Escape});
    EXPECT_EQ(mode(), WindowMode::Windowed);

    frame(true, {});
    frame(true, {});
    EXPECT_EQ(mode(), WindowMode::Windowed) << "a second toggle leaves fullscreen";
}

// Ending up windowed alone would not show that the toggle ran. The recorded placement does: the
// toggle is handled first and records it, then Escape leaves fullscreen within the same run.
TEST_F(FullscreenFixture, ToggleAndEscapeInOneFrameStayWindowedWithThePlacementRecorded) {
    frame(true, {KeyCode::Escape});
    EXPECT_EQ(mode(), WindowMode::Windowed);
    EXPECT_EQ(latest(), (settings::WindowState{30, 40, 800, 600, true}));
}

// The fixture has already spawned one primary window. With a second one there is no single window
// to switch, and the request must be kept rather than lost.
TEST_F(FullscreenFixture, WithoutASinglePrimaryWindowTheToggleStaysPending) {
    spawn_primary_window(app);
    frame(true, {});
    EXPECT_TRUE(app.world().resource<utils::Action<ToggleFullscreen>>().is_pending());
}

TEST_F(FullscreenFixture, ClosingSavesTheLivePlacementWhenWindowedElseTheRecordedOne) {
    const auto& path = *utils::window_state_path();
    // Asserted before the file is removed, so that a wrongly set data folder cannot cost the
    // user's own saved window state.
    ASSERT_TRUE(path.string().starts_with(testing::test_data_home().string()));
    auto close = [&] {
        auto row = engine::Query<engine::Entity, engine::With<shell::PrimaryWindow>>(app.world()).single();
        // Marks the window as closing and runs the handler by hand. The entity stays in the world,
        // which lets the test close it twice.
        app.world().insert(std::get<0>(*row), shell::ClosingWindow{});
        run_systems(app, handle_primary_window_closing);
    };
    // Without an older file, the state loaded below must have been written by this close.
    std::filesystem::remove(path);
    frame(true, {});  // fullscreen: the recorded placement is saved
    close();
    EXPECT_FALSE(primary_record(app).visible);
    EXPECT_EQ(settings::load_window_state(), (settings::WindowState{30, 40, 800, 600, true}));

    // Set directly instead of through a toggle, so the recorded placement stays at 30, 40 and the
    // values expected below can only come from the live one.
    primary_record(app).mode = WindowMode::Windowed;
    auto row = engine::Query<shell::WindowPlacement&>(app.world()).single();
    std::get<0>(*row) = {70, 80, 640, 480, true, true};  // minimized from maximized: saved not maximized
    close();
    EXPECT_EQ(settings::load_window_state(), (settings::WindowState{70, 80, 640, 480, false}));
}

}  // namespace
}  // namespace qx::core::app
