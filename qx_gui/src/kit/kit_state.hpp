#pragma once
// The kit's state per toolkit context: the UI scale and context of the frame, pending focus, the
// value being typed into a drag-value field, and the automatic ids of the frame.

#include "qx_gui/gui_context.hpp"
#include "qx_gui/kit/widget.hpp"

#include <string>
#include <unordered_map>

namespace qx::gui::kit::detail {

struct KitState {
    GuiContext* context = nullptr;
    float scale = 1.0F;
    ImGuiID held = 0;                   // a widget other than a text field holding the keyboard
    bool held_locked = false;           // Escape, Tab and clicks elsewhere leave it there
    ImGuiID held_last_frame = 0;        // the holder at the end of the previous frame
    ImGuiID focus_request = 0;          // the editor to take the keyboard when next drawn
    int focus_request_frame = 0;
    ImGuiID editing = 0;                // the drag-value field being typed into
    bool editing_started = false;       // its text field takes the keyboard this frame
    int editing_frame = 0;              // the frame editing was asked for
    int claim_frame = -2;               // the last frame a modal window claimed the keyboard
    std::string editing_text;
    ImGuiID typing_field = 0;           // the text field holding the keyboard, and its text then
    std::string typing_initial;
    struct PanelWidth {
        float points = 0.0F;  // the side panel's width as last drawn, in points
        float scale = 0.0F;   // the UI scale it was drawn at
    };
    std::unordered_map<ImGuiID, PanelWidth> panel_widths;
    int auto_id_frame = -1;
    std::unordered_map<ImGuiID, int> auto_ids;  // per window, this frame
};

// The current toolkit context's kit state.
KitState& state();

// Called by GuiContext at the start of each frame.
void begin_frame(GuiContext& context, float scale);
// Whether a widget of the kit (not a text field) holds the keyboard in `context`.
bool holds_keyboard(ImGuiContext* context);
// Whether an editor of the kit was asked this frame or the last to take the keyboard and has not
// been drawn to take it yet.
bool editor_focus_pending(ImGuiContext* context);
// Whether a modal window claimed the keyboard this frame or the last (claim_keyboard).
bool keyboard_claimed(ImGuiContext* context);
// Called by GuiContext when its toolkit context goes.
void forget(ImGuiContext* context);

}  // namespace qx::gui::kit::detail
