#pragma once
// The heading row of every left side panel: the title in large text and, at the row's right end,
// a small cross that closes the panel by clearing its open flag; the separator between sections.

#include "qx_gui/kit/widget.hpp"

#include <string_view>

namespace qx::core::ui {

inline constexpr float PANEL_TITLE_POINTS = 28.0F;

void panel_heading(std::string_view title, bool& open);
void panel_close_button(bool& open);
// A separator line between a panel's sections, with three units of space above and below.
void panel_separator();

}  // namespace qx::core::ui
