#pragma once
// The widget kit's ground rules, shared by every widget of the kit.
//
// - Units: numbers the program passes are points; the kit multiplies them by the context's UI
//   scale into the toolkit's units. Layout distances are snapped to a 1/32 grid (`snap`).
// - Text shown by a widget is data: it is drawn as given, never read as a format string and never
//   searched for "##" id syntax. Ids are given apart from the text (`WidgetId`).
// - A primary click is a completed primary-button click on the widget or a keyboard activation.

#include "qx_gui/kit/style.hpp"

#include <imgui.h>
#include <imgui_internal.h>

#include <cstdint>
#include <string_view>

namespace qx::gui::kit {

// The toolkit units of `points` at the current UI scale.
float units(float points);

// `value` rounded to the nearest 1/32.
float snap(float value);
ImVec2 snap(ImVec2 value);

// An id made from a number or from a fixed name of the program; never from shown text.
struct WidgetId {
    ImGuiID value = 0;
    static WidgetId of(std::uint64_t index);
    static WidgetId named(std::string_view fixed_name);
};

// What happened to a widget this frame.
struct Response {
    bool hovered = false;
    bool held = false;     // pressed, the button still down
    bool clicked = false;  // a primary click
    bool secondary_clicked = false;
    bool changed = false;  // its value changed (editors)
    ImRect rect;
};

// Registers `rect` (toolkit units) as a widget that senses clicks, drawing nothing: hover, press,
// a primary click (released on it, or a keyboard activation) and a secondary click. The id is the
// layout's next automatic id unless one is given.
Response click_area(ImRect rect, WidgetId id = {});

// A plain label of `text`, drawn verbatim.
void label(std::string_view text);
// A button showing `text` verbatim, with the id `id` in the current id scope.
Response button(std::string_view text, WidgetId id);
// A button of fixed `size` (points) showing `text` verbatim.
Response button(std::string_view text, WidgetId id, ImVec2 size_points);
// A selectable line of `text`, drawn verbatim, highlighted while `selected`.
Response selectable(std::string_view text, WidgetId id, bool selected);
// A selectable of its text's own width, for options that share a row.
Response selectable_option(std::string_view text, WidgetId id, bool selected);

// A square `rect` (toolkit units) as a clickable, focusable widget painted as a cross: two lines
// in the foreground stroke of its state, over the square shrunk by 2 on every side. The id is
// the layout's next automatic id unless one is given.
Response close_cross(ImRect rect, WidgetId id = {});

// Everything drawn between begin and end ignores the pointer and shows greyed while `disabled`.
void begin_disabled(bool disabled);
void end_disabled();

// Between begin and end, the vertex colours drawn into `list` count as premultiplied by alpha:
// a colour of alpha 0 adds its red, green and blue to what lies below (a glow, a tint) where the
// ordinary pipeline would draw nothing.
void begin_premultiplied(ImDrawList& list);
void end_premultiplied(ImDrawList& list);
// A rectangle of premultiplied `color` (the toolkit's own shapes skip colours of alpha 0).
void fill_premultiplied(ImDrawList& list, ImVec2 min, ImVec2 max, ImU32 color);

}  // namespace qx::gui::kit
