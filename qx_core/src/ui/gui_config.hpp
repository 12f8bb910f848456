#pragma once
// The GUI's configuration: the program's font set (embedded faces in three families), the text
// styles and the few style and behaviour settings the whole UI relies on.
//
// The font set goes to GuiPlugin when the application is built (default family proportional at
// 14 points); `configure_gui` (start-up) then sets the style of every GUI context present.

#include "qx_engine/system_param.hpp"
#include "qx_gui/font_atlas.hpp"
#include "qx_gui/gui_plugin.hpp"

#include <string>

namespace qx::core::ui {

inline constexpr const char* PROPORTIONAL_FAMILY = "proportional";
inline constexpr const char* MONOSPACE_FAMILY = "monospace";

// Text styles: size in points and family.
struct TextStyle {
    float points;
    const char* family;
};
inline constexpr TextStyle SMALL_TEXT{8.0F, PROPORTIONAL_FAMILY};
inline constexpr TextStyle BODY_TEXT{14.0F, PROPORTIONAL_FAMILY};
inline constexpr TextStyle MONOSPACE_TEXT{14.0F, MONOSPACE_FAMILY};
inline constexpr TextStyle BUTTON_TEXT{14.0F, PROPORTIONAL_FAMILY};
inline constexpr TextStyle HEADING_TEXT{16.0F, PROPORTIONAL_FAMILY};

inline constexpr float TOOLTIP_DELAY_SECONDS = 0.3F;
inline constexpr unsigned char TEXT_GREY = 240;

// A new font set over the embedded faces (the bytes are shared, never copied).
gui::FontSet font_definitions();

// The family of the icon font ("Phosphor"), the same value for every caller.
const std::string& icon_font_family();

// Start-up: the style of the GUI (text colour, tooltip delay) and the kit's icon family.
void configure_gui(engine::MainThread, std::optional<engine::ResMut<gui::Gui>> gui);

// The style settings of `configure_gui` applied to one context.
void configure_gui_context(gui::GuiContext& context);

}  // namespace qx::core::ui
