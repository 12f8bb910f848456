#pragma once
// Text widgets: rich text in runs, tooltips, hyperlinks, the spinner and icon glyphs. All text is
// drawn verbatim.

#include "qx_gui/kit/widget.hpp"

#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <string_view>

namespace qx::gui::kit {

// One run of rich text: its own family, size (points), colour and slant.
struct TextRun {
    std::string_view text;
    std::string_view family;      // empty: the context's default family
    float points = 14.0F;
    ImU32 color = 0;              // 0: the style's text colour
    bool italic = false;          // drawn sheared (the faces have no italic)
    float leading_points = 0.0F;  // empty space before the run
};

// The runs laid out on one line as one block, without wrapping; its width is the sum of the
// runs' widths.
Response rich_text(std::span<const TextRun> runs);
// The size (toolkit units) `rich_text` gives the runs.
ImVec2 rich_text_size(std::span<const TextRun> runs);
// A button showing the runs on one line inside the style's button padding; framed only while
// hovered or pressed (a menu's entry).
Response rich_button(std::span<const TextRun> runs, WidgetId id);

// The tooltip of the last item: `text` shown once the pointer has rested on the item for the
// context's hover delay. `margin_points` replaces the tooltip's inner margin when not negative.
void item_tooltip(std::string_view text, float margin_points = -1.0F);

// Text that can be selected and copied but not edited.
void selectable_text(WidgetId id, std::string& text);

// A link: `text` drawn as a link; a primary click hands `target` to `open` unless `disabled`.
Response hyperlink(std::string_view text, std::string_view target, bool disabled,
                   const std::function<void(std::string_view)>& open);

// A spinning arc of `size_points` across, animated by the toolkit's clock.
void spinner(float size_points);

// The family of icon glyphs, set once at start-up by the program.
void set_icon_family(std::string family);
const std::string& icon_family();
// One icon glyph at 20 points in the icon family, as text for a button or label.
std::string icon_text(char32_t codepoint);
// Draws the icon glyph as a label.
void icon(char32_t codepoint, float points = STYLE.icon_points);
// A framed button showing one icon glyph at 20 points.
Response icon_button(char32_t codepoint, WidgetId id);

// A menu entry: `text` drawn verbatim; choosing it closes the whole menu chain in this frame.
Response menu_entry(std::string_view text, WidgetId id);

// A collapsing header whose title has its own size; returns whether it is open.
bool collapsing_header(WidgetId id, std::string_view title, float title_points, bool default_open);

// A grid whose every other row has the faint stripe background.
bool begin_striped_grid(WidgetId id, int columns, ImVec2 spacing_points);
void end_striped_grid();

// Closes the open popup (menu, combo, context menu) on a fresh Escape press; true when one
// was open. The toolkit's keyboard navigation stays off, so arrows stay the program's.
bool close_popup_on_escape();

}  // namespace qx::gui::kit
