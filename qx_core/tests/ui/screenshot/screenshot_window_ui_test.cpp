// The screenshot window inside the main window's frame (headless GUI): ShowScreenshot opens it at
// the view's size, every frame keeps the capture area on the view or the page, and a path chosen
// in the save dialog (a fake zenity first on PATH) becomes one request for the main camera.

#include "../ui_harness.hpp"
#include "passes/screenshot/screenshot.hpp"
#include "utils/file_dialog.hpp"

#include <gtest/gtest.h>

#include <fstream>
#include <thread>

namespace qx::core::ui {
namespace {

namespace fs = std::filesystem;

TEST(ScreenshotWindowUi, OpensAtTheViewsSizeFollowsItAndSubmitsAChosenPath) {
    testing::UiHarness ui;
    ui.frame();
    ui.action<ShowScreenshot>().send({});
    ui.frame();
    EXPECT_FALSE(ui.state().screenshot.open);  // no document: dropped
    auto& doc = ui.open_document();
    doc.page_bounds = {capture::Box{0, -792, 612, 0}};
    ui.frame();  // the toolbar takes its height with a Document
    ui.action<ShowScreenshot>().send({});
    ui.frame();
    auto& s = ui.state().screenshot;
    ASSERT_TRUE(s.open);
    const auto viewport = [&] { return std::pair(ui.camera().viewport->width, ui.camera().viewport->height); };
    ui.frame();  // the viewport of a frame is what the panels left in the frame before
    ui.frame();
    EXPECT_EQ(std::pair(s.width, s.height), viewport());  // the area the toolbar leaves
    EXPECT_GT(ui.panel_width("Screenshot###screenshot_window"), 0.0F);

    // The toolbar goes: the view grows, and the size follows at scale 1.
    const auto with_toolbar = viewport();
    ui.state().toolbar_shown = false;
    ui.frame();
    ui.frame();
    EXPECT_NE(viewport(), with_toolbar);
    EXPECT_EQ(std::pair(s.width, s.height), viewport());

    // A huge size (the window draws its refusal).
    s.scale_x = s.scale_y = 1e6F;
    ui.frame();
    EXPECT_EQ(s.width, viewport().first * 1'000'000u);

    // "Page" at scale 2, then a path chosen in the dialog.
    s.scale_x = s.scale_y = 2.0F;
    s.capture_page = true;
    ui.frame();
    EXPECT_EQ(std::pair(s.width, s.height), std::pair(1224u, 1584u));
    const fs::path dir = fs::temp_directory_path() / ("screenshot-ui-" + std::to_string(::getpid()));
    fs::create_directories(dir);
    std::ofstream(dir / "zenity") << "#!/bin/sh\necho '" << (dir / "page.png").string() << "'\n";
    fs::permissions(dir / "zenity", fs::perms::owner_all);
    const std::string old_path = std::getenv("PATH");
    ::setenv("PATH", (dir.string() + ":" + old_path).c_str(), 1);
    s.save_dialog.dialog = std::make_shared<utils::FileDialogSlot>([] {});
    ASSERT_TRUE(utils::open_file_dialog(*s.save_dialog.dialog, utils::FileDialogRequest::save_as({}, "x")));
    const passes::ScreenshotRequests* requests = nullptr;
    while ((requests = ui.app.world().get_resource<passes::ScreenshotRequests>()) == nullptr ||
           requests->pending.empty()) {
        ui.frame();
        std::this_thread::yield();
    }
    ::setenv("PATH", old_path.c_str(), 1);
    fs::remove_all(dir);
    ASSERT_EQ(requests->pending.size(), 1u);
    const auto& [camera, request] = requests->pending.begin()->second;
    EXPECT_TRUE(ui.app.world().has<VitrelCameraEffects>(camera));
    EXPECT_EQ(std::pair(request.width, request.height), std::pair(1224u, 1584u));
    EXPECT_TRUE(request.projection.has_value());
    EXPECT_EQ(s.saves_in_flight->load(), 1u);
}

}  // namespace
}  // namespace qx::core::ui
