#pragma once
// Editors and keyboard focus.
//
// Focus: a text field or a value being typed holds the keyboard. `request_focus(id)` gives it to
// the editor of that id when it is next drawn (at the latest in the next frame); a click gives it
// too; Tab moves it to the next editor; Escape drops it. Whether an editor holds it at the end of
// a frame is the context's `capture().keyboard_focus`.

#include "qx_gui/kit/widget.hpp"

#include <optional>
#include <string>
#include <string_view>

namespace qx::gui::kit {

void request_focus(WidgetId id);
// Whether the editor or widget `id` holds the keyboard now.
bool has_focus(WidgetId id);

// Gives the keyboard to a widget that is not a text field (a key-capture button, a list), at
// once. Escape, Tab or a press elsewhere take it back, unless `locked`; `release_focus` always.
void hold_focus(WidgetId id, bool locked = false);
void release_focus();
// Whether the widget `id` held the keyboard (hold_focus) at the end of the previous frame.
bool held_focus_last_frame(WidgetId id);
// A modal window (a prompt) keeps the keyboard from everything but itself while it is shown: it
// calls this every frame it is drawn, and the keyboard counts as the GUI's until a frame after the
// last call, also in the part of a frame before the window is drawn.
void claim_keyboard();

struct TextFieldOptions {
    float width_points = -1.0F;    // negative: as wide as the space left
    bool enter_keeps_focus = false;  // Enter confirms and keeps the keyboard
    bool escape_keeps_text = false;  // Escape ends editing with the text as typed (else it reverts)
};

// A one-line text field editing `text` in place; `changed` reports an edit in this frame.
Response text_field(WidgetId id, std::string& text, const TextFieldOptions& options = {});

// The number a user typed: whitespace removed, U+2212 read as "-", then a decimal number (sign,
// digits, optional fraction, optional exponent) or the words for infinity and not-a-number,
// filling the whole text. Nothing when the text is not such a number.
std::optional<double> parse_number(std::string_view text);

struct DragValueOptions {
    double min = 0.0;
    double max = 0.0;
    double speed = 1.0;        // change per point of pointer travel
    int decimals = 0;          // shown
    std::string_view suffix;   // appended to the shown number
    bool clamp_on_draw = true;  // a stored value outside the range is clamped when drawn (a change)
    bool apply_while_typing = false;  // else a typed value applies when the keyboard leaves
    bool trim_zeros = false;    // `decimals` is the most shown: trailing zeros and point dropped
    // Typed not-a-number, and an infinity on a side the range leaves open (min -inf or max
    // +inf), count as text that does not parse: the value stays. Else they clamp (NaN to min).
    bool finite_typed_only = false;
};

// A number that drags horizontally; one click (or a focus request) types into it. A typed value
// applies on Enter or focus loss (or while typing when asked); Escape cancels it.
Response drag_value(WidgetId id, double& value, const DragValueOptions& options);

// A horizontal slider with its number beside it; the value always stays in range.
Response slider(WidgetId id, float& value, float min, float max, bool logarithmic);

// A combo box of `count` choices with a fixed id: `text(i)` names choice i; `hover(i)`, when it
// gives text, is the choice's tooltip. Returns changed when a different choice was clicked.
template <class Text, class Hover>
Response combo(WidgetId id, std::size_t& current, std::size_t count, Text&& text, Hover&& hover);

// Colour buttons that open the picker; channels stay exact 8-bit values.
Response color_button_rgb(WidgetId id, std::uint8_t (&rgb)[3]);
Response color_button_rgba(WidgetId id, std::uint8_t (&rgba)[4]);

// ---- implementation of the template ------------------------------------------------------------

bool begin_combo(WidgetId id, std::string_view preview);
void end_combo();
void tooltip_text(std::string_view text);

template <class Text, class Hover>
Response combo(WidgetId id, std::size_t& current, std::size_t count, Text&& text, Hover&& hover) {
    Response response;
    if (begin_combo(id, current < count ? std::string_view(text(current)) : std::string_view())) {
        for (std::size_t i = 0; i < count; ++i) {
            const Response choice = selectable(text(i), WidgetId::of(i), i == current);
            if (choice.hovered) {
                if (std::optional<std::string_view> tip = hover(i)) tooltip_text(*tip);
            }
            if (choice.clicked && i != current) {
                current = i;
                response.changed = true;
            }
        }
        end_combo();
    }
    response.rect = ImGui::GetCurrentContext()->LastItemData.Rect;
    return response;
}

}  // namespace qx::gui::kit
