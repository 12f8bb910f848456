#pragma once
// The GUI inside the application: one GUI context for the primary window, its frame begun before
// Update and ended in the schedule given (by default PostUpdate; an app with a UI schedule ends
// it in the schedule after that one), input from the window shell, the UI scale, the clipboard
// and the pointer cursor through SDL.
//
// Per frame:
//   PreUpdate              follow_primary_window (with the window shell): the display size;
//                          begin_gui_frame, after InputSystems: the scale asked for last frame,
//                          the queued input, the display size and Time's step; the atlas grows
//   Update .. UI systems   widgets, through the toolkit's calls on the current context
//   `finish_in` (first)    end_gui_frame: draw data, capture, cursor; then (with the render
//                          plugin) snapshot_gui_frame for the render sub-world
//
// With the window shell (gui_window.hpp) the primary window's SDL events reach GuiInputQueue and
// its size GuiDisplay; with the render plugin (gui_render_node.hpp) each frame is extracted into
// the render world, where a GuiNode added to the window view's graph (`add_gui_node`) draws it.
// Both are connected when the plugins finish, whatever the order in which they were added.

#include "qx_engine/app.hpp"
#include "qx_engine/time.hpp"
#include "qx_gui/clipboard.hpp"
#include "qx_gui/cursor.hpp"
#include "qx_gui/gui_context.hpp"
#include "qx_gui/sdl_input.hpp"

#include <memory>
#include <string>
#include <vector>

namespace qx::gui {

// Resource (main thread): the primary window's GUI.
struct Gui {
    std::unique_ptr<GuiContext> context;
    std::unique_ptr<SdlClipboard> clipboard = std::make_unique<SdlClipboard>();
    std::unique_ptr<SdlCursors> cursors = std::make_unique<SdlCursors>();
    ImDrawData* draw_data = nullptr;  // the last ended frame's, valid until the next begins
};

// Resource: the window shell queues the window's input here (`translate_sdl_event`); the next
// GUI frame takes it.
struct GuiInputQueue {
    std::vector<GuiInputEvent> events;
};

// Resource: the size of the GUI's window in the toolkit's units (the units of the pointer's
// position), and the target's pixels per unit.
struct GuiDisplay {
    float width = 1280.0F;
    float height = 720.0F;
    float framebuffer_scale = 1.0F;
};

// Resource: the UI scale; a change applies from the next GUI frame on.
struct GuiScale {
    float factor = 1.0F;
};

struct GuiPlugin final : engine::Plugin {
    FontSet fonts;
    std::string default_family;  // empty: the toolkit's built-in font
    float default_points = 14.0F;
    engine::ScheduleLabel finish_in = engine::label_of<engine::PostUpdate>();

    void build(engine::App& app) override;
    void finish(engine::App& app) override;
};

void begin_gui_frame(engine::MainThread, engine::ResMut<Gui> gui, engine::ResMut<GuiInputQueue> input,
                     engine::Res<GuiDisplay> display, engine::Res<GuiScale> scale, std::optional<engine::Res<engine::Time>> time);
void end_gui_frame(engine::MainThread, engine::ResMut<Gui> gui);

}  // namespace qx::gui
