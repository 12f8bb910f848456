// Failures the user caused that only a worker learns of are shown where the user acted, and still
// logged: a screenshot name the saving refuses, in the screenshot window's status line; the log
// file that cannot be shown, in an "Error" window.

#include "../../support/test_support.hpp"
#include "../panels/panel_input.hpp"
#include "../toolbar/toolbar_harness.hpp"
#include "task_pool_options.hpp"
#include "passes/screenshot/screenshot.hpp"
#include "ui/screenshot_saving.hpp"
#include "ui/screenshot_window.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>

namespace qx::core::ui {
namespace {

// Everything the screenshot window drew last frame, spaces left out.
std::string screenshot_window_text(testing::UiHarness& ui) {
    std::string text;
    for (const auto& line : testing::window_lines(ui, "Screenshot###screenshot_window")) text += line.text;
    return text;
}

TEST(WorkerFailures, ARefusedScreenshotNameShowsItsReasonInTheWindow) {
    testing::UiHarness ui;
    core::testing::LogCapture log{SCREENSHOT_UI_TARGET};
    core::testing::TempDir dir;
    auto& doc = ui.open_document();
    ui.frame();
    ui.action<ShowScreenshot>().send({});
    ui.frame();
    ui.frame();
    ScreenshotWindowState& s = ui.state().screenshot;
    ASSERT_TRUE(s.open);

    // The name chosen in the save dialog ends in .jpg: the request goes to the renderer, whose
    // finished image the saving then refuses.
    const engine::Entity camera = std::get<0>(*engine::Query<engine::Entity, const render::Camera&>(ui.app.world()).single());
    const std::array target{ui.window().resolution.physical_width, ui.window().resolution.physical_height};
    submit_screenshot_path(ui.app.world(), s, screenshot_view(target, 1.0F, doc), target, camera, dir.path() / "shot.jpg");
    auto& requests = ui.app.world().resource_mut<passes::ScreenshotRequests>();
    ASSERT_EQ(requests.pending.size(), 1U);
    auto callback = requests.pending.begin()->second.second.callback->take();
    requests.pending.clear();
    ASSERT_TRUE(callback.has_value());
    (*callback)(passes::ScreenshotImage{utils::SharedArray<std::uint8_t>::zeroed(12), 2, 2});

    const std::string reason = "Failed to save screenshot: The image format JPEG is not supported";
    ui.frame();
    ui.frame();  // the window, grown to the line
    EXPECT_NE(screenshot_window_text(ui).find(testing::without_spaces(reason)), std::string::npos) << screenshot_window_text(ui);
    const auto lines = log.lines();
    ASSERT_EQ(lines.size(), 1U);
    EXPECT_NE(lines[0].find("ERROR " + reason), std::string::npos) << lines[0];
    EXPECT_FALSE(std::filesystem::exists(dir.path() / "shot.jpg"));

    // The line stays until the next save is asked for.
    ui.frame();
    EXPECT_NE(screenshot_window_text(ui).find(testing::without_spaces(reason)), std::string::npos);
    submit_screenshot_path(ui.app.world(), s, screenshot_view(target, 1.0F, doc), target, camera, dir.path() / "shot.png");
    ui.frame();
    EXPECT_EQ(screenshot_window_text(ui).find(testing::without_spaces(reason)), std::string::npos);
}

// Main menu, Logs, on a desktop without xdg-open.
TEST(WorkerFailures, LogsThatCannotBeShownOpenAnErrorWindow) {
    engine::TaskPools pools{core::testing::one_async_worker()};
    testing::ToolbarHarness ui;
    core::testing::LogCapture log{TOOLBAR_TARGET};
    core::testing::TempDir empty;
    const std::string old_path = std::getenv("PATH") != nullptr ? std::getenv("PATH") : "";
    ::setenv("PATH", empty.path().c_str(), 1);
    ui.open(1);
    ui.frame();
    ui.click(ToolbarControl::Menu);
    ui.frame();  // the menu, sized to its entries
    testing::click_line(ui, "##Popup", "Logs");
    const auto error_text = [&] {
        std::string text;
        for (const auto& line : testing::window_lines(ui, "###ui_error_window")) text += line.text;
        return text;
    };
    const std::string reason = "Failed to show log file: xdg-open could not be started";
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (error_text().empty() && std::chrono::steady_clock::now() < deadline) ui.frame();
    ::setenv("PATH", old_path.c_str(), 1);
    ui.frame();  // the window, grown to its text
    for (const char* part : {"Failed to show log file:", "could not be started"}) {
        EXPECT_NE(error_text().find(testing::without_spaces(part)), std::string::npos) << error_text();
    }
    const auto lines = log.lines();
    ASSERT_EQ(lines.size(), 1U);
    EXPECT_NE(lines[0].find("WARN " + reason), std::string::npos) << lines[0];

    testing::click_line(ui, "###ui_error_window", "Close");
    ui.frame();
    EXPECT_TRUE(error_text().empty());
}

}  // namespace
}  // namespace qx::core::ui
