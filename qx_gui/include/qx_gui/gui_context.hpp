#pragma once
// One GUI context: the toolkit's context with our font atlas, frames with a given clock and
// display size, the UI scale, and what the GUI took from the input in its last frame.
//
// A frame is `begin_frame`, the widgets, `end_frame`. Everything that changes the toolkit's
// setup happens in `begin_frame`, before the toolkit's own frame starts: the atlas is rebuilt
// there (glyphs and sizes asked for in the previous frame), and a scale set during a frame
// applies from the next one.

#include "qx_gui/cursor.hpp"
#include "qx_gui/font_atlas.hpp"

#include <imgui.h>

#include <optional>
#include <string>

namespace qx::gui {

// What the GUI took from the input in the frame that just ended.
struct GuiFrameCapture {
    bool keyboard_focus = false;  // a text field, or a widget holding it (kit::hold_focus), has the keyboard
    bool pointer = false;         // the pointer is over the GUI or a widget is held
};

class GuiContext {
public:
    // `default_family` at `default_points` (before the UI scale) is the font of text that sets none.
    GuiContext(FontSet fonts, std::string default_family, float default_points);
    ~GuiContext();
    GuiContext(const GuiContext&) = delete;
    GuiContext& operator=(const GuiContext&) = delete;

    ImGuiContext* imgui() const { return context_; }
    ImGuiIO& io();
    GrowingFontAtlas& fonts() { return atlas_; }

    // Makes this the toolkit's current context (every call below does it too).
    void make_current() const;

    // The UI scale (sizes, spacing and fonts). Set during a frame, it applies from the next one.
    void set_scale(float scale);
    float scale() const { return scale_; }

    // The toolkit's style at scale 1; the scaled style is derived from it at every scale change.
    ImGuiStyle& base_style() { return base_style_; }
    // After a change to `base_style`: the scaled style is derived again at the next frame.
    void mark_style_changed() { style_dirty_ = true; }

    // The family of text that sets none (empty: the toolkit's built-in font).
    const std::string& default_family() const { return default_family_; }

    // The font of `family` at `points` before the UI scale.
    ImFont* font(std::string_view family, float points);

    void begin_frame(float display_width, float display_height, float delta_seconds);
    // Ends the toolkit's frame and returns what it drew (valid until the next begin_frame).
    ImDrawData& end_frame();

    bool in_frame() const { return in_frame_; }
    // What the GUI takes as it stands now (during a frame: so far); after `end_frame`, what the
    // frame took.
    GuiFrameCapture current_capture() const;
    const GuiFrameCapture& capture() const { return capture_; }
    // After `end_frame`: whether the GUI needs another frame soon although no input may come: a
    // hover delay runs, input waits for a later frame (a press and release in one frame act one
    // frame apart), a window still measures itself, or the last input was less than a couple of
    // frames ago (layouts that change on input settle over the frames after it).
    bool wants_frame_soon() const { return wants_frame_soon_; }

    // The cursor the GUI wants: what a widget asked for with `set_cursor` during the frame, else
    // the toolkit's own choice.
    void set_cursor(GuiCursor cursor) { cursor_override_ = cursor; }
    GuiCursor cursor() const;

private:
    void apply_scale();

    GrowingFontAtlas atlas_;
    ImGuiContext* context_ = nullptr;
    ImGuiStyle base_style_;
    std::string default_family_;
    float default_points_;
    float scale_ = 1.0F;
    float pending_scale_ = 1.0F;
    bool style_dirty_ = true;
    bool in_frame_ = false;
    int frames_since_input_ = 0;
    bool wants_frame_soon_ = false;
    GuiFrameCapture capture_;
    std::optional<GuiCursor> cursor_override_;
};

}  // namespace qx::gui
