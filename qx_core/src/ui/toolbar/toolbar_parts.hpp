#pragma once
// The row's building blocks shared by toolbar.cpp and nav_fields.cpp.

#include "ui/toolbar/toolbar.hpp"

#include <string_view>

namespace qx::core::ui::toolbar_parts {

// The height of an icon button in the current style.
float icon_button_height();
// Notes the control's rectangle in the context's layout.
void record(ToolbarContext& context, ToolbarControl control, const ImRect& rect);
// The row's vertical separator line, 6 points wide.
void separator(ToolbarContext& context, ToolbarRow& row, ToolbarControl control);
// A `toolbar_button` of the table, placed and recorded; whether it was activated.
bool table_button(ToolbarContext& context, ToolbarRow& row, ToolbarControl control, char32_t codepoint,
                  std::string_view tooltip, const settings::Keybinding& keybinding);

}  // namespace qx::core::ui::toolbar_parts
