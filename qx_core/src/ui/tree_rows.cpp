/*
 * Draws the rows of a collapsible tree and the guide lines beside nested rows. Header rows have a
 * clickable triangle and leaf rows a blank of the same width, so their labels line up. After an
 * open header the caller opens an area for the children, and later closes areas down to a given
 * depth, which must happen before the window ends.
 */
#include "ui/tree_rows.hpp"

#include <cmath>

namespace qx::core::ui {

namespace kit = gui::kit;

// Rounded to 1/32 of a unit: 14.02 becomes 449/32 = 14.03125.
float tree_icon_width() { return std::round(kit::units(kit::STYLE.icon_width) * 32.0F) / 32.0F; }

kit::Response collapse_toggle(std::uint64_t key, bool& open) {
    const float width = tree_icon_width();
    const float height = ImGui::GetFontSize();
    const ImVec2 pos = ImGui::GetCursorScreenPos();
    const ImRect rect(pos, ImVec2(pos.x + width, pos.y + height));
    ImGui::ItemSize(rect.GetSize());
    // The key must be unique within the current id scope; each tree area pushes its own, so keys
    // may recur under different parents.
    const ImGuiID id = ImHashData(&key, sizeof key, ImGui::GetID("tree_toggle"));
    kit::Response response;
    response.rect = rect;
    if (!ImGui::ItemAdd(rect, id)) return response;
    response.clicked = ImGui::ButtonBehavior(rect, id, &response.hovered, &response.held);
    // Flipped before drawing, so the triangle shows the new state in this frame.
    if (response.clicked) open = !open;
    const ImVec2 centre = rect.GetCenter();
    // For a 14 by 16 box, half is 5.25, or 6.25 when hovered.
    const float half = std::min(width, height) * 0.375F + (response.hovered ? 1.0F : 0.0F);
    const ImVec2 a(centre.x - half, centre.y - half), b(centre.x + half, centre.y - half), c(centre.x, centre.y + half);
    const ImU32 colour = ImGui::GetColorU32(response.hovered || response.held ? ImGuiCol_Text : ImGuiCol_TextDisabled);
    ImDrawList* list = ImGui::GetWindowDrawList();
    if (open) {
        list->AddTriangleFilled(a, b, c, colour);
    } else {
        // The same triangle turned a quarter turn: pointing right.
        list->AddTriangleFilled(ImVec2(centre.x - half, centre.y - half), ImVec2(centre.x + half, centre.y),
                                ImVec2(centre.x - half, centre.y + half), colour);
    }
    return response;
}

void tree_header_row(std::uint64_t key, bool& open, const std::function<void()>& draw_label) {
    // Grouped so that the caller can query the row as one item.
    ImGui::BeginGroup();
    (void)collapse_toggle(key, open);
    ImGui::SameLine();
    draw_label();
    ImGui::EndGroup();
}

void tree_leaf_row(const std::function<void()>& draw_label) {
    ImGui::BeginGroup();
    ImGui::Dummy(ImVec2(tree_icon_width(), ImGui::GetFontSize()));
    ImGui::SameLine();
    draw_label();
    ImGui::EndGroup();
}

void TreeAreaStack::open_tree_area(std::uint64_t key) {
    const char* bytes = reinterpret_cast<const char*>(&key);
    ImGui::PushID(bytes, bytes + sizeof key);
    ImGui::Indent(tree_icon_width());
    // Begun after the indent, so the group's left edge is the children's.
    ImGui::BeginGroup();
    ++depth_;
}

void TreeAreaStack::close_tree_areas(std::size_t depth) {
    while (depth_ > depth) {
        ImGui::EndGroup();
        const ImRect area(ImGui::GetItemRectMin(), ImGui::GetItemRectMax());
        // With children at 40 and a width of 14 this gives 33.5, under the middle of the parent's
        // triangle and on a pixel centre.
        const float x = std::floor(area.Min.x - tree_icon_width() * 0.5F) + 0.5F;
        ImGui::GetWindowDrawList()->AddLine(ImVec2(x, area.Min.y), ImVec2(x, area.Max.y - 2.0F),
                                            ImGui::GetColorU32(ImGuiCol_Separator), 1.0F);
        // Undoes `open_tree_area` in reverse order.
        ImGui::Unindent(tree_icon_width());
        ImGui::PopID();
        --depth_;
    }
}

}  // namespace qx::core::ui
