// The screenshot window inside the main window's frame (headless GUI): ShowScreenshot opens it at
// the view's size, every frame keeps the capture area on the view or the page, and a path chosen
// in the save dialog (a fake zenity first on PATH) becomes one request for the main camera.

#include "../../support/test_support.hpp"
#include "../ui_harness.hpp"
#include "passes/screenshot/screenshot.hpp"
#include "ui/screenshot_saving.hpp"
#include "ui/screenshot_window.hpp"
#include "utils/file_dialog.hpp"

#include <gtest/gtest.h>

#include <thread>

namespace qx::core::ui {
namespace {

namespace fs = std::filesystem;

// A folder first on PATH holding a "zenity" that prints the path in `answer` once it exists.
struct FakeZenity {
    core::testing::TempDir dir;
    fs::path answer = dir.path() / "answer";
    std::string old_path = std::getenv("PATH");

    FakeZenity() {
        core::testing::write_file(dir.path() / "zenity", "#!/bin/sh\nwhile [ ! -f '" + answer.string() +
                                                             "' ]; do sleep 0.01; done\ncat '" + answer.string() + "'\n");
        fs::permissions(dir.path() / "zenity", fs::perms::owner_all);
        ::setenv("PATH", (dir.path().string() + ":" + old_path).c_str(), 1);
    }
    ~FakeZenity() { ::setenv("PATH", old_path.c_str(), 1); }
    void answers(const fs::path& path) {
        core::testing::write_file(dir.path() / "answer.tmp", path.string() + "\n");
        fs::rename(dir.path() / "answer.tmp", answer);
    }
};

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
    FakeZenity zenity;
    zenity.answers(zenity.dir.path() / "page.png");
    s.save_dialog.dialog = std::make_shared<utils::FileDialogSlot>([] {});
    ASSERT_TRUE(utils::open_file_dialog(*s.save_dialog.dialog, utils::FileDialogRequest::save_as({}, "x")));
    const passes::ScreenshotRequests* requests = nullptr;
    while ((requests = ui.app.world().get_resource<passes::ScreenshotRequests>()) == nullptr ||
           requests->pending.empty()) {
        ui.frame();
        std::this_thread::yield();
    }
    ASSERT_EQ(requests->pending.size(), 1u);
    const auto& [camera, request] = requests->pending.begin()->second;
    EXPECT_TRUE(ui.app.world().has<VitrelCameraEffects>(camera));
    EXPECT_EQ(std::pair(request.width, request.height), std::pair(1224u, 1584u));
    EXPECT_TRUE(request.projection.has_value());
    EXPECT_EQ(s.saves_in_flight->load(), 1u);
}

// How many glyphs the screenshot window drew in `colour` in the last frame (four vertices each).
int glyphs_in(testing::UiHarness& ui, ImU32 colour) {
    ui.context().make_current();
    const ImGuiWindow* window = ImGui::FindWindowByName("Screenshot###screenshot_window");
    if (window == nullptr || !window->Active) return 0;
    int vertices = 0;
    for (const ImDrawVert& v : window->DrawList->VtxBuffer) vertices += v.col == colour ? 1 : 0;
    return vertices / 4;
}

// How many glyphs of `text` the current font draws (spaces draw none).
int visible_glyphs(const std::string& text) {
    int count = 0;
    for (const char* p = text.c_str(); *p != 0;) {
        unsigned int c = 0;
        p += ImTextCharFromUtf8(&c, p, nullptr);
        const ImFontGlyph* glyph = ImGui::GetFont()->FindGlyph(ImWchar(c));
        count += glyph != nullptr && glyph->Visible ? 1 : 0;
    }
    return count;
}

TEST(ScreenshotWindowUi, OversizeShowsTheLimitDisablesSaveAndRefusesALatePath) {
    testing::UiHarness ui;
    core::testing::LogCapture log{SCREENSHOT_UI_TARGET};
    FakeZenity zenity;
    ui.open_document();
    ui.frame();
    ui.action<ShowScreenshot>().send({});
    ui.frame();
    ui.frame();
    auto& s = ui.state().screenshot;
    ASSERT_TRUE(s.open);
    const std::array target{ui.window().resolution.physical_width, ui.window().resolution.physical_height};
    const ImU32 red = ImGui::ColorConvertFloat4ToU32(ImVec4(0.9F, 0.2F, 0.2F, 1.0F));
    EXPECT_EQ(glyphs_in(ui, red), 0);  // an admitted size draws no red line

    // A size the renderer refuses.
    s.scale_x = s.scale_y = 1e6F;
    ui.frame();
    const auto refused = screenshot_admission(s, target);
    ASSERT_FALSE(refused);
    const std::string message = refused.error();
    EXPECT_NE(message.find(std::to_string(s.width) + " × " + std::to_string(s.height) + " px"), std::string::npos);
    EXPECT_NE(message.find("more than the limit"), std::string::npos) << message;

    // The red line is that message, inside the window.
    ui.frame();
    ui.context().make_current();
    EXPECT_EQ(glyphs_in(ui, red), visible_glyphs(message));
    const float message_width = ImGui::CalcTextSize(message.c_str()).x;

    // Save: found by the pointer, disabled, with the message as hover text.
    ImGuiWindow* window = ImGui::FindWindowByName("Screenshot###screenshot_window");
    ASSERT_NE(window, nullptr);
    const ImGuiID save = window->GetID("screenshot_save");  // the kit's named id in the window
    std::optional<ImVec2> at;
    for (float y = window->Pos.y; !at && y < window->Pos.y + window->Size.y; y += 3.0F) {
        for (float x = window->Pos.x; !at && x < window->Pos.x + window->Size.x; x += 6.0F) {
            ui.gui_input(gui::PointerMoved{x, y});
            ui.frame();
            ui.context().make_current();
            if (ImGui::GetCurrentContext()->HoveredId == save) at = ImVec2(x, y);
        }
    }
    ASSERT_TRUE(at) << "no Save button";
    ui.frame();
    ui.context().make_current();
    EXPECT_TRUE(ImGui::GetCurrentContext()->HoveredIdDisabled);
    const ImGuiWindow* tooltip = ImGui::FindWindowByName("##Tooltip_00");
    ASSERT_TRUE(tooltip != nullptr && tooltip->Active) << "no hover text";
    EXPECT_NEAR(tooltip->DC.CursorMaxPos.x - tooltip->DC.CursorStartPos.x, message_width, 1.0F);
    ui.gui_input(gui::PointerButton{ImGuiMouseButton_Left, true});
    ui.frame();
    ui.gui_input(gui::PointerButton{ImGuiMouseButton_Left, false});
    ui.frame();
    EXPECT_EQ(s.save_dialog.dialog, nullptr);  // the click started no dialog

    // A dialog opened while the size was admitted; the path arrives once it is not: refused with
    // the error line and the same message, nothing requested.
    s.scale_x = s.scale_y = 1.0F;
    ui.frame();
    EXPECT_EQ(glyphs_in(ui, red), 0);
    s.save_dialog.dialog = std::make_shared<utils::FileDialogSlot>([] {});
    ASSERT_TRUE(utils::open_file_dialog(*s.save_dialog.dialog, utils::FileDialogRequest::save_as({}, "x")));
    s.scale_x = s.scale_y = 1e6F;
    ui.frame();
    zenity.answers(zenity.dir.path() / "late.png");
    while (log.lines().empty()) {
        ui.frame();
        std::this_thread::yield();
    }
    ASSERT_EQ(log.lines().size(), 1u);
    EXPECT_NE(log.lines()[0].find("ERROR Screenshot refused: " + message), std::string::npos) << log.lines()[0];
    const auto* requests = ui.app.world().get_resource<passes::ScreenshotRequests>();
    EXPECT_TRUE(requests == nullptr || requests->pending.empty());
    EXPECT_EQ(s.saves_in_flight->load(), 0u);
}

}  // namespace
}  // namespace qx::core::ui
