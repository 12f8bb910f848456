// The side-panel heading: title and close cross.

#include "qx_gui/headless_gui.hpp"
#include "qx_gui/kit/text.hpp"
#include "ui/panel_heading.hpp"

#include <gtest/gtest.h>
#include <imgui_internal.h>

namespace qx::core::ui {
namespace {

// A panel-like fixed window of `width` with the heading at its top; gives the cross's rectangle
// and the panel's content rectangle.
struct HeadingPanel {
    // The base font size of 14 is also the side length that the first test expects of the cross.
    gui::HeadlessGui gui{*gui::debian_test_fonts(), "proportional", 14.0F};
    // Passed to the heading by name, which sets it to false when the cross is clicked.
    bool open = true;
    ImRect cross;
    ImRect content;
    ImRect title;
    // Colour of the last vertex the heading added, which belongs to the cross as its last drawn
    // part; 0 if it drew nothing.
    ImU32 stroke = 0;

    void frame(float width) {
        gui.frame([&] {
            ImGui::SetNextWindowPos(ImVec2(0, 0));
            ImGui::SetNextWindowSize(ImVec2(width, 400));
            ImGui::Begin("##panel", nullptr, ImGuiWindowFlags_NoTitleBar | ImGuiWindowFlags_NoResize);
            content = ImGui::GetCurrentWindow()->WorkRect;
            const ImDrawList* draw = ImGui::GetWindowDrawList();
            // Counted before the heading, so that its own vertices can be told from those the
            // window has already drawn.
            const int before = draw->VtxBuffer.Size;
            panel_heading("Settings", open);
            // Must directly follow the heading: LastItemData describes the latest item, and
            // another widget in between would replace the cross.
            cross = ImGui::GetCurrentContext()->LastItemData.Rect;
            title = ImRect(content.Min, ImVec2(content.Min.x + ImGui::CalcTextSize("Settings").x, content.Min.y));
            stroke = draw->VtxBuffer.Size > before ? draw->VtxBuffer.back().col : 0;
            ImGui::End();
        });
    }
};

TEST(PanelHeading, CrossSitsAtTheRightEdgeInsetByHalfTheSpareHeight) {
    HeadingPanel panel;
    panel.frame(300);
    panel.frame(300);  // the title's size is built by now
    const float s = 14.0F;
    ASSERT_EQ(panel.cross.GetWidth(), s);
    ASSERT_EQ(panel.cross.GetHeight(), s);
    const gui::kit::TextRun run{.text = "Settings", .family = {}, .points = PANEL_TITLE_POINTS};
    panel.gui.frame([&] {
        // The row is as high as the taller of a standard frame and the title text. Text can only
        // be measured inside a frame, where a font is current, hence the extra frame in this test.
        const float row = std::max(ImGui::GetFrameHeight(), gui::kit::rich_text_size(std::span(&run, 1)).y);
        EXPECT_GE(row, 28.0F);
        // The spare height is split evenly and the same inset is used on the right: a row of 28
        // gives a pad of 7, so the cross ends 7 pixels before the content's edge.
        const float pad = (row - s) / 2;
        EXPECT_NEAR(panel.cross.Max.x, panel.content.Max.x - pad, 1.0F / 32);
        EXPECT_NEAR(panel.cross.Min.y, panel.content.Min.y + pad, 1.0F / 32);
    });
}

TEST(PanelHeading, NarrowPanelPutsTheCrossRightAfterTheTitle) {
    HeadingPanel panel;
    panel.frame(100);
    panel.frame(100);
    const gui::kit::TextRun run{.text = "Settings", .family = {}, .points = PANEL_TITLE_POINTS};
    panel.gui.frame([&] {
        const float title_right = panel.content.Min.x + gui::kit::rich_text_size(std::span(&run, 1)).x;
        // With 100 pixels the title leaves no room for the right-aligned place, so the cross
        // follows the title after one item spacing.
        EXPECT_NEAR(panel.cross.Min.x, title_right + ImGui::GetStyle().ItemSpacing.x, 1.0F / 32);
    });
    EXPECT_GT(panel.cross.Max.x, panel.content.Max.x);  // past the edge, never over the title
}

TEST(PanelHeading, HoverRestylesThePrimaryClickCloses) {
    HeadingPanel panel;
    panel.frame(300);
    panel.frame(300);
    // Taken before the pointer goes near the cross, as the colour to compare the hovered one with.
    const ImU32 inactive = panel.stroke;
    const ImVec2 centre = panel.cross.GetCenter();
    panel.gui.move_pointer(centre.x, centre.y);
    panel.frame(300);
    panel.frame(300);
    EXPECT_NE(panel.stroke, inactive);
    // A secondary click does nothing.
    panel.gui.press(ImGuiMouseButton_Right);
    // Each button change gets its own frame, so that a press and its release are seen as two
    // events.
    panel.frame(300);
    panel.gui.release(ImGuiMouseButton_Right);
    panel.frame(300);
    EXPECT_TRUE(panel.open);
    // Pressing alone does not close; the release over the cross does.
    panel.gui.press();
    panel.frame(300);
    EXPECT_TRUE(panel.open);
    panel.gui.release();
    panel.frame(300);
    EXPECT_FALSE(panel.open);
}

TEST(PanelHeading, PressThenReleaseElsewhereKeepsThePanel) {
    HeadingPanel panel;
    panel.frame(300);
    const ImVec2 centre = panel.cross.GetCenter();
    panel.gui.move_pointer(centre.x, centre.y);
    panel.frame(300);
    panel.gui.press();
    panel.frame(300);
    // Still inside the panel, which is 300 by 400, but well away from the cross.
    panel.gui.move_pointer(10, 300);
    panel.frame(300);
    panel.gui.release();
    panel.frame(300);
    // The press made the cross the active item, but a click also needs the release to happen over
    // it.
    EXPECT_TRUE(panel.open);
}

}  // namespace
}  // namespace qx::core::ui
