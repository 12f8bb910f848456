#include "ui/overlays/spaced_separator.hpp"

#include "qx_gui/kit/widget.hpp"

#include <algorithm>

namespace qx::core::ui {

void spaced_separator(float points) {
    // The item spacing below the previous item and below the line counts towards each half.
    const float half = std::max(0.0F, gui::kit::units(points) * 0.5F - ImGui::GetStyle().ItemSpacing.y);
    ImGui::Dummy(ImVec2(0.0F, half));
    ImGui::Separator();
    ImGui::Dummy(ImVec2(0.0F, half));
}

}  // namespace qx::core::ui
