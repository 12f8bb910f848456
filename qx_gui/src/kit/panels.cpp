/*
 * Docks ImGui windows to the edges of the display, each taking a strip off one shared free
 * rectangle. The begin functions place a window in what is left, and end() measures it and shrinks
 * the rectangle, so call order decides the corners: a top panel begun before a left one spans the
 * full width. Every begin needs an end(), even when it returned false, and panels cannot nest.
 */
#include "qx_gui/kit/panels.hpp"

#include "kit/kit_state.hpp"

#include <algorithm>
#include <cfloat>
#include <string>

namespace qx::gui::kit {

PanelLayout::PanelLayout() {
    const ImVec2 display = ImGui::GetIO().DisplaySize;
    free_ = ImRect(ImVec2(0.0F, 0.0F), display);
}

bool PanelLayout::begin_top(std::string_view fixed_id, const EdgePanel& panel) {
    return begin(fixed_id, Edge::Top, 0.0F, panel.min_height, panel.margins, panel.separator);
}

bool PanelLayout::begin_bottom(std::string_view fixed_id, const EdgePanel& panel) {
    return begin(fixed_id, Edge::Bottom, 0.0F, panel.min_height, panel.margins, panel.separator);
}

bool PanelLayout::begin_left(std::string_view fixed_id, const SidePanel& panel) {
    return begin(fixed_id, Edge::Left, panel.default_width, panel.min_width, panel.margins, panel.separator);
}

bool PanelLayout::begin(std::string_view fixed_id, Edge edge, float size, float min_size,
                        const PanelMargins& margins, bool separator) {
    QX_ASSERT(!open_, "a panel begins inside another panel");
    open_ = true;
    edge_ = edge;
    const ImRect free = free_rect();
    const float width = free.GetWidth();
    const float height = free.GetHeight();
    const float min_units = snap(units(min_size));
    ImGuiWindowFlags flags = ImGuiWindowFlags_NoTitleBar | ImGuiWindowFlags_NoMove | ImGuiWindowFlags_NoCollapse |
                             ImGuiWindowFlags_NoSavedSettings | ImGuiWindowFlags_NoBringToFrontOnFocus |
                             ImGuiWindowFlags_NoFocusOnAppearing;
    const std::string name(fixed_id);
    if (edge == Edge::Left) {
        // Widths are kept in points: a new UI scale resizes the panel to match.
        const detail::KitState& kit = detail::state();
        const auto known = kit.panel_widths.find(ImHashStr(name.c_str()));
        ImGui::SetNextWindowPos(free.Min, ImGuiCond_Always);
        // A size is forced only when the scale has changed, so a width the user dragged is left
        // alone. A panel of 200 points goes from 200 to 300 pixels when the scale goes from 1 to
        // 1.5; end() then records the new scale.
        if (known != kit.panel_widths.end() && known->second.scale != kit.scale) {
            ImGui::SetNextWindowSize(ImVec2(snap(units(known->second.points)), height), ImGuiCond_Always);
        } else {
            ImGui::SetNextWindowSize(ImVec2(snap(units(size)), height), ImGuiCond_Appearing);
        }
        // Equal minimum and maximum heights pin the panel to the free height, leaving just the
        // width draggable.
        ImGui::SetNextWindowSizeConstraints(ImVec2(min_units, height), ImVec2(FLT_MAX, height));
    } else {
        // As tall as the contents, at least the minimum; as wide as the free area.
        flags |= ImGuiWindowFlags_NoResize | ImGuiWindowFlags_AlwaysAutoResize;
        ImGui::SetNextWindowSizeConstraints(ImVec2(width, min_units), ImVec2(width, FLT_MAX));
        if (edge == Edge::Top) {
            ImGui::SetNextWindowPos(free.Min, ImGuiCond_Always);
        } else {
            // The pivot (0, 1) anchors the window's bottom left corner, so the panel grows
            // upwards.
            ImGui::SetNextWindowPos(ImVec2(free.Min.x, free.Max.y), ImGuiCond_Always, ImVec2(0.0F, 1.0F));
        }
    }
    ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(units(margins.left), units(margins.top)));
    ImGui::PushStyleVar(ImGuiStyleVar_WindowRounding, 0.0F);
    ImGui::PushStyleVar(ImGuiStyleVar_WindowBorderSize, separator ? std::max(1.0F, units(STYLE.separator_width)) : 0.0F);
    pushed_vars_ = 3;
    const bool visible = ImGui::Begin(name.c_str(), nullptr, flags);
    // Popped straight after Begin, so that child windows and popups in the panel keep the normal
    // style.
    ImGui::PopStyleVar(pushed_vars_);
    pushed_vars_ = 0;
    // The bottom margin beyond the top one is left under the contents at their end.
    extra_bottom_ = std::max(0.0F, units(margins.bottom) - units(margins.top));
    return visible;
}

void PanelLayout::end() {
    QX_ASSERT(open_, "a panel ends that never began");
    // The spacer has to be added before End to count towards the automatic height.
    if (edge_ != Edge::Left && extra_bottom_ > 0.0F) ImGui::Dummy(ImVec2(0.0F, extra_bottom_));
    const ImVec2 size = ImGui::GetWindowSize();
    if (edge_ == Edge::Left) {
        detail::KitState& kit = detail::state();
        // Keyed by window ID, which equals the name hash that begin() looks up.
        kit.panel_widths[ImGui::GetCurrentWindow()->ID] = {size.x / kit.scale, kit.scale};
    }
    ImGui::End();
    open_ = false;
    switch (edge_) {
        case Edge::Top: free_.Min.y += size.y; break;
        case Edge::Bottom: free_.Max.y -= size.y; break;
        case Edge::Left: free_.Min.x += size.x; break;
    }
}

ImRect PanelLayout::free_rect() const {
    ImRect free = free_;
    // Panels larger than the display give an empty area here, not an inverted one.
    free.Max.x = std::max(free.Max.x, free.Min.x);
    free.Max.y = std::max(free.Max.y, free.Min.y);
    return free;
}

}  // namespace qx::gui::kit
