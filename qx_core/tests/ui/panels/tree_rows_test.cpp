// The tree rows: only the triangle flips a node, leaves line up with headers' labels, and open
// areas indent their children by the toggle's width.

#include "ui/tree_rows.hpp"

#include "qx_gui/headless_gui.hpp"
#include "qx_gui/kit/widget.hpp"

#include <gtest/gtest.h>

namespace qx::core::ui {
namespace {

struct Rects {
    ImRect toggle_row, header_label, leaf_label, child_label;
};

// A header (key 7, open flag `open`) with one child leaf when open, then a top-level leaf.
Rects draw_tree(gui::HeadlessGui& gui, bool& open) {
    Rects rects;
    gui.frame([&] {
        ImGui::SetNextWindowPos(ImVec2(0, 0));
        ImGui::SetNextWindowSize(ImVec2(400, 300));
        ImGui::Begin("tree", nullptr, ImGuiWindowFlags_NoDecoration);
        TreeAreaStack areas;
        tree_header_row(7, open, [&] {
            gui::kit::label("header");
            rects.header_label = ImGui::GetCurrentContext()->LastItemData.Rect;
        });
        rects.toggle_row = ImGui::GetCurrentContext()->LastItemData.Rect;
        if (open) {
            areas.open_tree_area(7);
            tree_leaf_row([&] {
                gui::kit::label("child");
                rects.child_label = ImGui::GetCurrentContext()->LastItemData.Rect;
            });
        }
        areas.close_tree_areas(0);
        tree_leaf_row([&] {
            gui::kit::label("leaf");
            rects.leaf_label = ImGui::GetCurrentContext()->LastItemData.Rect;
        });
        EXPECT_EQ(areas.depth(), 0U);
        ImGui::End();
    });
    return rects;
}

void click(gui::HeadlessGui& gui, ImVec2 at, bool& open) {
    gui.move_pointer(at.x, at.y);
    draw_tree(gui, open);
    gui.press();
    draw_tree(gui, open);
    gui.release();
    draw_tree(gui, open);
}

TEST(TreeRows, OnlyTheTriangleTogglesAndLabelsLineUp) {
    gui::HeadlessGui gui;
    bool open = false;
    Rects rects = draw_tree(gui, open);
    EXPECT_EQ(rects.leaf_label.Min.x, rects.header_label.Min.x);
    EXPECT_EQ(rects.child_label.GetWidth(), 0.0F);  // closed: the child is not drawn

    click(gui, rects.header_label.GetCenter(), open);
    EXPECT_FALSE(open);

    const ImVec2 triangle(rects.toggle_row.Min.x + tree_icon_width() / 2, rects.header_label.GetCenter().y);
    click(gui, triangle, open);
    EXPECT_TRUE(open);
    rects = draw_tree(gui, open);
    EXPECT_FLOAT_EQ(rects.child_label.Min.x, rects.header_label.Min.x + tree_icon_width());
    EXPECT_EQ(rects.leaf_label.Min.x, rects.header_label.Min.x);

    click(gui, triangle, open);
    EXPECT_FALSE(open);
}

}  // namespace
}  // namespace qx::core::ui
