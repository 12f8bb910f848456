#pragma once
// The toolbar's navigation group: previous page, the page field, next page and the page count;
// the history buttons; fit, fill and centring; zoom out, the zoom field, zoom in; rotate left,
// the rotation field, rotate right. The three fields are drag-value fields that show the view
// every frame; a typed value applies when the field lets go of the keyboard (not on Escape).
// Typed "nan", and an infinity the field's range leaves open, do not parse; a bounded infinity
// clamps.

#include "ui/toolbar/toolbar.hpp"

#include <cstdint>
#include <optional>

namespace qx::core::ui {

// The page field's widget id in the row's scope (`JumpToPage` asks focus for it).
gui::kit::WidgetId page_field_id();

// The pages the buttons and the field request, for n pages (none: the button does nothing).
std::optional<std::uint64_t> previous_page_request(std::uint64_t current_page, std::uint64_t n);
std::optional<std::uint64_t> next_page_request(std::uint64_t current_page, std::uint64_t n);
// The field's changed value (1-based, within its range 1..max(n, 1)): truncated, made 0-based,
// capped at the last page.
std::uint64_t page_field_request(double shown, std::uint64_t n);

// The camera rotation (radians about +z) of a rotation field value in degrees: normalised into
// [0, 360) first.
float rotation_from_degrees(double degrees);

// The rotation menu's angles: 0°, 90°, 180° and 270°.
inline constexpr float ROTATION_MENU_ANGLES[4] = {0.0F, 1.5707964F, 3.1415927F, 4.712389F};

// Rows 13 to 32 of the row.
void draw_navigation_group(ToolbarContext& context, ToolbarRow& row);

}  // namespace qx::core::ui
