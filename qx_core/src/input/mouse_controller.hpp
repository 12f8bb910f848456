#pragma once
// mouse_controller: once per frame while a Document exists, the pointer, the mouse buttons, the
// wheel and Ctrl, Alt, Shift and Space become camera commands (pan, rotate, zoom, scroll), page
// changes, text selection, cursor icons and the clicks of the hover pass. Select mode selects text
// with the left button and pans with the right one; Pan mode the other way round; holding Space
// switches to the other mode while it is held.
//
// A button drags once the pointer has travelled 2 logical pixels (path length) since its press;
// a press never drags in its first frame, and the release that ends a drag is no click. While the
// GUI holds the pointer, the pointer is outside the window or the camera's viewport has a zero
// side, the run ends early: the drags keep their state and the frame's wheel events are dropped.

#include "document/document.hpp"
#include "input/camera_actions.hpp"
#include "input/camera_commands.hpp"
#include "input/mouse_mode.hpp"
#include "input/page_hover.hpp"
#include "qx_engine/system_param.hpp"
#include "qx_engine/world.hpp"
#include "qx_gui/gui_context.hpp"
#include "qx_render/camera.hpp"
#include "qx_shell/input/button_input.hpp"
#include "qx_shell/input/input_events.hpp"
#include "qx_shell/input/input_plugin.hpp"
#include "qx_shell/input/key_code.hpp"
#include "qx_shell/input/mouse_button.hpp"
#include "settings/app_settings.hpp"
#include "ui/input_state.hpp"
#include "ui/ui_state.hpp"
#include "utils/action.hpp"

#include <cstdint>
#include <optional>

namespace qx::core::input {

inline constexpr float DRAG_THRESHOLD = 2.0F;  // logical pixels of travel

// One button's drag tracking.
struct MouseButtonDrag {
    bool active = false;        // held and tracked
    Vec2 start_world;           // the pointer's world position when the press was first seen
    Vec2 last_position;         // logical pixels, at the previous update
    float travel = 0.0F;        // path length since the press, stopping at DRAG_THRESHOLD
    bool was_dragging = false;  // dragging at the end of the previous frame
};

// The controller's state from frame to frame (a resource of MousePlugin).
struct MouseControllerState {
    MouseButtonDrag left;
    MouseButtonDrag right;
    std::uint64_t wheel_cursor = 0;  // the wheel events read so far
};

// The primary window as the controller sees it.
struct PrimaryWindowView {
    engine::Entity entity;
    float physical_width = 0.0F;
    float physical_height = 0.0F;
    float scale_factor = 1.0F;
};

// The one camera: its logical viewport (none while a side is zero) and its view.
struct CameraView {
    std::optional<LogicalViewport> viewport;
    const render::OrthographicProjection& projection;
    const render::Transform& transform;
};

struct MouseControllerSystemParams {
    const settings::AppSettings& app_settings;
    document::Document& document;
    const shell::ButtonInput<shell::KeyCode>& keyboard_buttons;
    const shell::ButtonInput<shell::MouseButton>& mouse_buttons;
    ActiveMouseMode& active_mouse_mode;
    engine::EventReader<shell::MouseWheel> scroll_events;
    const ui::GuiInputMask& gui_input_mask;
    gui::GuiContext* gui_ctx;  // the primary window's GUI; none without a GUI
    utils::Action<ui::RevealAnnotation>& reveal_annotation;
    utils::Action<ui::ShowCopyContextMenu>& show_copy_context_menu;
    utils::Action<ScreenMoveCamera>& move_camera;
    utils::Action<ScreenRotateCamera>& rotate_camera;
    utils::Action<ScreenZoomCamera>& zoom_camera;
    utils::Action<FitLinkTarget>& fit_link_target;
    std::optional<PrimaryWindowView> primary_window;  // none unless exactly one exists
    const shell::CursorPosition& cursor;
    CameraView camera;
    MouseControllerState& drag_state;
    OpenExternalLink open_external_link;
};

// The world point under the logical position `p`: the visible area is the projection's scale
// times the logical viewport, centred on the camera, turned and moved by its transform.
Vec2 cursor_world_position(Vec2 p, const LogicalViewport& viewport, const render::OrthographicProjection& projection,
                           const render::Transform& transform);

// One run over its parameters.
void run_mouse_controller(MouseControllerSystemParams& params);

// The system (Update, while a Document exists): gathers the parameters from the world and runs.
void mouse_controller(engine::World& world);

}  // namespace qx::core::input
