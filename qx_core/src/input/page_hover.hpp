#pragma once
// What the pointer does over page content: tooltips and cursor icons over annotations and links,
// left clicks on them and on empty page space, and the copy menu's request on a right click. All
// positions are world points of the Document's current page.
//
// External links go only to the safe opener (http, https and mailto; none while external links
// are switched off); no other code sees a document's URI.

#include "document/document.hpp"
#include "input/camera_commands.hpp"
#include "qx_gui/cursor.hpp"
#include "qx_gui/gui_context.hpp"
#include "qx_shell/input/button_input.hpp"
#include "qx_shell/input/mouse_button.hpp"
#include "settings/app_settings.hpp"
#include "ui/ui_state.hpp"
#include "utils/action.hpp"

#include <optional>
#include <string>

namespace qx::core::input {

// Stores `icon` as the cursor of the GUI's current frame; the last one stored in a frame shows.
void set_cursor_icon(gui::GuiContext& gui, gui::GuiCursor icon);

// Hands a link's URI to the safe opener, with the external-links switch: the program's spawns it
// on a background task (app::spawn_open_external_link); tests run its body in place.
using OpenExternalLink = void (*)(std::string uri, bool disable_external_links);

struct HoverInput {
    Vec2 world;                       // the pointer's world position
    bool left_was_dragging = false;   // the buttons ended the previous frame dragging
    bool right_was_dragging = false;
    const shell::ButtonInput<shell::MouseButton>* buttons = nullptr;
};

struct HoverOutput {
    utils::Action<ui::RevealAnnotation>& reveal_annotation;
    utils::Action<FitLinkTarget>& fit_link_target;
    OpenExternalLink open_external_link;
};

// The hover-and-click pass of one frame: nothing while the current page is not completely loaded
// or a button ended a drag; else an annotation under the pointer (tooltip, help or pointing-hand
// cursor, a left release reveals it and clears the text selection) hides the links; else a link
// (pointing hand, its URI or "Page N" as tooltip, a left release opens or follows it); else a left
// release clears the selected annotation and the text selection.
void hover_and_click(gui::GuiContext& gui, document::Document& document, const settings::AppSettings& settings,
                     const HoverInput& input, const HoverOutput& output);

// The link's text for the tooltip and the copy menu: its URI, or "Page " and the 1-based target.
std::string link_text(const document::LinkRecord& link);

// Sends ShowCopyContextMenu with the selected text (display order) and the text of the link under
// `world` (switched-off links passed over), each none when absent; sent also when both are.
void request_copy_menu(utils::Action<ui::ShowCopyContextMenu>& show, document::Document& document,
                       bool disable_external_links, bool disable_internal_links, Vec2 world);

}  // namespace qx::core::input
