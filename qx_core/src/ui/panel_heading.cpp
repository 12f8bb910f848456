/*
 * Lays out a panel's title and closing cross as one row, and the separators between sections.
 * `panel_heading` centres the title, returns the cursor to the row's top and hands over to
 * `panel_close_button`, which relies on that position and on the height of the line just drawn.
 * The open flag is only ever cleared here.
 */
#include "ui/panel_heading.hpp"

#include "qx_gui/kit/text.hpp"

#include <algorithm>

namespace qx::core::ui {

namespace kit = gui::kit;

void panel_heading(std::string_view title, bool& open) {
    // One row as tall as its tallest item, items centred vertically.
    const kit::TextRun run{.text = title, .family = {}, .points = PANEL_TITLE_POINTS};
    const ImVec2 title_size = kit::rich_text_size(std::span(&run, 1));
    const float row_height = std::max(ImGui::GetFrameHeight(), title_size.y);
    const ImVec2 row_start = ImGui::GetCursorScreenPos();
    ImGui::SetCursorScreenPos(ImVec2(row_start.x, row_start.y + (row_height - title_size.y) * 0.5F));
    kit::rich_text(std::span(&run, 1));
    ImGui::SameLine();
    // The title was placed lower to centre it; without going back to the row's top the cross would
    // be centred too low.
    ImGui::SetCursorScreenPos(ImVec2(ImGui::GetCursorScreenPos().x, row_start.y));
    panel_close_button(open);
}

void panel_close_button(bool& open) {
    const float s = kit::units(kit::STYLE.icon_width);
    const ImVec2 cursor = ImGui::GetCursorScreenPos();
    // After the title, PrevLineSize holds that line's height, so the cross is centred on the
    // taller of title and frame.
    const float row_height = std::max(ImGui::GetFrameHeight(), ImGui::GetCurrentWindow()->DC.PrevLineSize.y);
    const float right = ImGui::GetCurrentWindow()->WorkRect.Max.x;
    const float pad = (row_height - s) * 0.5F;
    // Room for the button is reserved after the title, so it never covers it.
    const float advanced = cursor.x + kit::snap(s + pad);
    // With the cursor at 100, a cross of 14 and a pad of 7, a right edge at 300 puts the cross at
    // 279. An edge at 110 is pushed out to 121, so the cross starts at 100, right after the title.
    const float r2_right = std::max(right, advanced);
    const float left = std::max(r2_right - pad - s, cursor.x);
    const float centre_y = cursor.y + row_height * 0.5F;
    const ImRect square(ImVec2(left, centre_y - s * 0.5F), ImVec2(left + s, centre_y + s * 0.5F));
    if (kit::close_cross(square).clicked) open = false;
}

void panel_separator() {
    ImGui::Dummy(ImVec2(0.0F, kit::units(3.0F)));
    ImGui::Separator();
    ImGui::Dummy(ImVec2(0.0F, kit::units(3.0F)));
}

}  // namespace qx::core::ui
