// The screenshot window's coupling without a GUI: sat(), the capture areas, the field edits, the
// admission answer, the progress row's clock, the page matrix and the request a chosen file makes.

#include "../../support/test_support.hpp"
#include "passes/screenshot/screenshot.hpp"
#include "ui/screenshot_saving.hpp"
#include "ui/screenshot_window.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace qx::core::ui {
namespace {

using namespace std::chrono;

constexpr float NaN = std::numeric_limits<float>::quiet_NaN();

TEST(ScreenshotWindow, SatRoundsHalvesAwayAndSaturates) {
    const struct {
        float in;
        std::uint32_t out;
    } cases[] = {{0.5F, 1},
                 {1.5F, 2},
                 {2.5F, 3},
                 {2.49F, 2},
                 {-0.5F, 0},
                 {-3.0F, 0},
                 {NaN, 0},
                 {4294966784.0F, 4294966784u},
                 {4294967040.0F, 4294967295u},
                 {std::numeric_limits<float>::infinity(), 4294967295u},
                 {1e30F, 4294967295u}};
    for (const auto& c : cases) EXPECT_EQ(sat(c.in), c.out) << c.in;
}

// A 1600 × 1000 pixel view showing 800 × 500 points, on a 612 × 792 point page.
ScreenshotView view_with_page(std::optional<capture::Box> page = capture::Box{0, -792, 612, 0}) {
    return {{-400, -250, 400, 250}, {1600, 1000}, page};
}

TEST(ScreenshotWindow, CaptureAreasAndTheirFollowingOfViewAndPage) {
    ScreenshotWindowState s;
    select_window_capture(s, view_with_page());
    EXPECT_EQ(std::tie(s.width, s.height, s.capture_width, s.capture_height), std::tuple(1600u, 1000u, 1600u, 1000u));
    EXPECT_EQ(std::pair(s.scale_x, s.scale_y), std::pair(1.0F, 1.0F));
    EXPECT_FLOAT_EQ(s.dpi, 144.0F);

    select_page_capture(s, *view_with_page().page);
    EXPECT_TRUE(s.capture_page);
    EXPECT_EQ(std::pair(s.width, s.height), std::pair(612u, 792u));
    EXPECT_FLOAT_EQ(s.dpi, 72.0F);

    // The page's rectangle goes: every value stays, "Page" stays chosen.
    s.scale_x = s.scale_y = 2.0F;
    sync_screenshot_capture(s, view_with_page(std::nullopt));
    EXPECT_TRUE(s.capture_page);
    EXPECT_EQ(std::pair(s.width, s.height), std::pair(612u, 792u));
    // It comes back: the size follows the page at the kept scales.
    sync_screenshot_capture(s, view_with_page());
    EXPECT_EQ(std::pair(s.width, s.height), std::pair(1224u, 1584u));
    EXPECT_FLOAT_EQ(s.dpi, 144.0F);

    // "Window": a resized view keeps the scale and changes the pixels; zooming changes the DPI.
    select_window_capture(s, view_with_page());
    s.scale_x = s.scale_y = 0.5F;
    sync_screenshot_capture(s, {{-200, -125, 200, 125}, {1200, 750}, std::nullopt});
    EXPECT_EQ(std::pair(s.width, s.height), std::pair(600u, 375u));
    EXPECT_FLOAT_EQ(s.dpi, 600.0F / (400.0F / 72.0F));
    // The DPI comes from the height when scale_y is the smaller, and from it too for NaN scales.
    s.scale_y = 0.25F;
    sync_screenshot_capture(s, {{-200, -125, 200, 125}, {1200, 750}, std::nullopt});
    EXPECT_FLOAT_EQ(s.dpi, float(sat(750 * 0.25F)) / (250.0F / 72.0F));
    s.scale_x = NaN;
    sync_screenshot_capture(s, {{-200, -125, 200, 125}, {1200, 750}, std::nullopt});
    EXPECT_EQ(s.width, 0u);
    EXPECT_FLOAT_EQ(s.dpi, float(s.height) / (250.0F / 72.0F));
}

TEST(ScreenshotWindow, FieldEditsKeepTheValuesConsistent) {
    ScreenshotWindowState s;
    select_window_capture(s, view_with_page());
    // Locked: twice the width doubles both scales, the height and the DPI.
    s.width = 3200;
    width_edited(s);
    EXPECT_EQ(std::tuple(s.scale_x, s.scale_y, s.height), std::tuple(2.0F, 2.0F, 2000u));
    EXPECT_FLOAT_EQ(s.dpi, 288.0F);
    s.height = 500;
    height_edited(s);
    EXPECT_EQ(std::tuple(s.scale_x, s.scale_y, s.width), std::tuple(0.5F, 0.5F, 800u));
    EXPECT_FLOAT_EQ(s.dpi, 72.0F);

    // Unlocked, scale_x 1 and scale_y 2: a height edit keeps the DPI, a width edit sets it.
    select_window_capture(s, view_with_page());
    s.lock_aspect = false;
    s.scale_y = 2.0F;
    scale_y_edited(s);
    EXPECT_EQ(s.height, 2000u);
    EXPECT_FLOAT_EQ(s.dpi, 144.0F);
    s.height = 2500;
    height_edited(s);
    EXPECT_FLOAT_EQ(s.dpi, 144.0F);
    s.width = 800;
    width_edited(s);
    EXPECT_FLOAT_EQ(s.scale_x, 0.5F);
    EXPECT_FLOAT_EQ(s.dpi, 72.0F);
    // scale_y below scale_x: the DPI follows the height.
    s.scale_y = 0.25F;
    scale_y_edited(s);
    EXPECT_FLOAT_EQ(s.dpi, 250.0F / (500.0F / 72.0F));

    // Unlocked DPI edit keeps the ratio of the scales (width axis while scale_y >= scale_x).
    select_window_capture(s, view_with_page());
    s.lock_aspect = false;
    s.scale_y = 3.0F;
    scale_y_edited(s);
    s.dpi = 288.0F;
    dpi_edited(s, 1.0F, 3.0F);
    EXPECT_EQ(s.width, 3200u);
    EXPECT_FLOAT_EQ(s.scale_x, 2.0F);
    EXPECT_FLOAT_EQ(s.scale_y / s.scale_x, 3.0F);
    EXPECT_EQ(s.height, 6000u);
    // The height axis while scale_x is the larger.
    s.scale_x = 4.0F;
    s.scale_y = 1.0F;
    s.dpi = 72.0F;
    dpi_edited(s, 4.0F, 1.0F);
    EXPECT_EQ(s.height, 500u);
    EXPECT_FLOAT_EQ(s.scale_x / s.scale_y, 4.0F);
    // Locked DPI edit: both scales from the width.
    s.lock_aspect = true;
    s.dpi = 72.0F;
    dpi_edited(s, 2.0F, 0.5F);
    EXPECT_EQ(std::tuple(s.width, s.height), std::tuple(800u, 500u));
}

TEST(ScreenshotWindow, ZeroWidthPageAndOversizeAreRefused) {
    ScreenshotWindowState s;
    select_page_capture(s, {0, -792, 0, 0});
    EXPECT_EQ(s.width, 0u);
    EXPECT_TRUE(std::isnan(s.dpi));
    select_window_capture(s, view_with_page());
    s.width = 4294967295u;
    width_edited(s);
    const auto refused = screenshot_admission(s, {1600, 1000});
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error(), passes::check_screenshot_size(s.width, s.height, 1600, 1000).error());
    EXPECT_NE(refused.error().find("limit"), std::string::npos);
}

TEST(ScreenshotWindow, ProgressRowAppearsAfter150MillisecondsAndCounts) {
    ScreenshotWindowState s;
    const steady_clock::time_point t0{seconds(100)};
    EXPECT_EQ(screenshot_progress(s, t0), std::nullopt);
    std::optional<SaveGuard> first(std::in_place, s.saves_in_flight), second(std::in_place, s.saves_in_flight);
    EXPECT_EQ(screenshot_progress(s, t0), std::nullopt);
    EXPECT_EQ(screenshot_progress(s, t0 + milliseconds(149)), std::nullopt);
    EXPECT_EQ(screenshot_progress(s, t0 + milliseconds(151)), "Saving 2 screenshots");
    EXPECT_EQ(screenshot_progress(s, t0 - milliseconds(1)), std::nullopt);  // the clock went back
    first.reset();
    EXPECT_EQ(screenshot_progress(s, t0 + milliseconds(200)), "Saving 1 screenshot");
    second.reset();
    EXPECT_EQ(screenshot_progress(s, t0 + milliseconds(300)), std::nullopt);
    EXPECT_EQ(s.saving_since, std::nullopt);
    // A new stretch starts its delay again.
    SaveGuard third(s.saves_in_flight);
    EXPECT_EQ(screenshot_progress(s, t0 + milliseconds(400)), std::nullopt);
    EXPECT_EQ(screenshot_progress(s, t0 + milliseconds(551)), "Saving 1 screenshot");
}

TEST(ScreenshotWindow, PageMatrixShowsThePageWhole) {
    const capture::Box page{0, -792, 612, 0};
    const auto p = page_projection(page);
    EXPECT_FLOAT_EQ(p.aspect_ratio, 612.0F / 792.0F);
    const auto clip = [&](float x, float y) {
        return std::pair{p.view_proj[0] * x + p.view_proj[4] * y + p.view_proj[12],
                         p.view_proj[1] * x + p.view_proj[5] * y + p.view_proj[13]};
    };
    EXPECT_EQ(clip(0, -792), (std::pair{-1.0F, -1.0F}));
    EXPECT_EQ(clip(612, 0), (std::pair{1.0F, 1.0F}));
}

class SubmitTest : public ::testing::Test {
protected:
    engine::World world;
    engine::Entity camera = world.spawn(render::Camera{});
    ScreenshotWindowState state;
    core::testing::LogCapture log{SCREENSHOT_UI_TARGET, passes::SCREENSHOT_LOG_TARGET};

    std::optional<passes::ScreenshotRequest> pending() {
        const auto* requests = world.get_resource<passes::ScreenshotRequests>();
        if (requests == nullptr || requests->pending.empty()) return std::nullopt;
        return requests->pending.begin()->second.second;
    }
};

TEST_F(SubmitTest, ChosenPathBecomesARequestWithTheWindowsValues) {
    select_window_capture(state, view_with_page());
    submit_screenshot_path(world, state, view_with_page(), {1600, 1000}, camera, "/tmp/a.png");
    auto request = pending();
    ASSERT_TRUE(request);
    EXPECT_EQ(std::pair(request->width, request->height), std::pair(1600u, 1000u));
    EXPECT_FALSE(request->projection);
    EXPECT_EQ(state.saves_in_flight->load(), 1u);

    // "Page": the page matrix; a second request replaces the first, releasing its pending save.
    select_page_capture(state, *view_with_page().page);
    submit_screenshot_path(world, state, view_with_page(), {1600, 1000}, camera, "/tmp/b.png");
    request = pending();
    ASSERT_TRUE(request && request->projection);
    EXPECT_EQ(request->projection->view_proj, page_projection(*view_with_page().page).view_proj);
    EXPECT_EQ(state.saves_in_flight->load(), 1u);
    ASSERT_EQ(log.lines().size(), 1u);
    EXPECT_NE(log.lines()[0].find("replaced"), std::string::npos);
    // Dropped uncalled: the count falls.
    request.reset();
    world.resource_mut<passes::ScreenshotRequests>().pending.clear();
    EXPECT_EQ(state.saves_in_flight->load(), 0u);
}

TEST_F(SubmitTest, RefusedPathsAreLoggedAndRequestNothing) {
    const struct {
        std::optional<capture::Box> page;
        bool page_mode;
        std::uint32_t width;
        const char* logged;
    } cases[] = {{std::nullopt, true, 100, "has no rectangle"},
                 {capture::Box{0, -792, 0, 0}, true, 100, "has no area"},
                 {capture::Box{0, -NaN, 612, 0}, true, 100, "has no area"},
                 {std::nullopt, false, 4294967295u, "more than the limit"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.logged);
        ScreenshotWindowState s;
        select_window_capture(s, view_with_page());
        s.capture_page = c.page_mode;
        s.width = c.width;
        const auto before = log.lines().size();
        submit_screenshot_path(world, s, view_with_page(c.page), {1600, 1000}, camera, "/tmp/c.png");
        EXPECT_FALSE(pending());
        EXPECT_EQ(s.saves_in_flight->load(), 0u);
        ASSERT_EQ(log.lines().size(), before + 1);
        EXPECT_NE(log.lines().back().find(c.logged), std::string::npos) << log.lines().back();
    }
}

}  // namespace
}  // namespace qx::core::ui
