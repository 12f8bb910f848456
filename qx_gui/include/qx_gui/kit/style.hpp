#pragma once
// The kit's own style values, in one table: sizes in points (the kit scales them), colours as the
// toolkit's style slots. Values the program's design fixes are passed by the callers instead.

#include <imgui.h>

namespace qx::gui::kit {

struct KitStyle {
    float icon_width = 14.0F;         // side of a checkbox's box and of small icon buttons
    float icon_points = 20.0F;        // icon glyphs
    float cross_inset = 2.0F;         // the close cross's lines, inside its square
    float cross_stroke = 1.0F;
    float separator_width = 1.0F;     // a panel's edge line
    float spinner_inset = 1.0F;
    float spinner_stroke = 1.5F;
    float italic_shear = 0.2F;        // x moved per unit of height above the baseline
    ImGuiCol cross_inactive = ImGuiCol_TextDisabled;
    ImGuiCol cross_hovered = ImGuiCol_Text;
    ImGuiCol cross_active = ImGuiCol_ButtonActive;  // pressed or focused
};

inline constexpr KitStyle STYLE{};

}  // namespace qx::gui::kit
