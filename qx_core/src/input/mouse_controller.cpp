/*
 * Turns one frame of mouse, wheel and modifier state into camera commands, text selection, page
 * changes, hover handling and the copy menu. mouse_controller collects the resources, camera and
 * window into one parameter struct, and run_mouse_controller works on it. That settles the mouse
 * mode, finds the cursor in logical and world coordinates, advances both drags, sums the wheel and
 * passes the result as a Frame to select_mode or pan_mode. Drags and the wheel reading position
 * live in MouseControllerState and carry over between frames.
 */
#include "input/mouse_controller.hpp"

#include "app/external_link.hpp"
#include "document/page_lookups.hpp"
#include "document/selection.hpp"
#include "input/camera_handler.hpp"
#include "input/keybinding_matching.hpp"
#include "qx_base/panic.hpp"
#include "qx_engine/query.hpp"
#include "qx_gui/gui_plugin.hpp"
#include "qx_shell/window/window.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

namespace qx::core::input {
namespace {

using settings::MouseMode;
using shell::KeyCode;
using shell::MouseButton;

struct DragUpdate {
    bool dragging = false;
    Vec2 previous;  // the position before this update (the button's last one, or p on a fresh press)
};

// Advances one button's drag and must run once per frame for each button. Travel is the length of
// the path, not the distance from the start: with a threshold of 5, moving 3 right and 3 back
// counts as 6 and starts a drag.
DragUpdate update_drag(MouseButtonDrag& drag, bool held, Vec2 p, Vec2 w) {
    // Taken before anything changes, so it describes the previous update. On the frame of the
    // release it is still true while dragging is already false, which is how the modes recognise
    // the end of a drag.
    drag.was_dragging = drag.active && drag.travel >= DRAG_THRESHOLD;
    if (!held) {
        drag.active = false;
        return {false, drag.last_position};
    }
    Vec2 previous = p;
    // A fresh press starts from zero here, so the travel left over from the last drag does no
    // harm.
    float base = 0.0F;
    if (drag.active) {
        previous = drag.last_position;
        base = drag.travel;
    } else {
        drag.active = true;
        // Set only on the press; it stays the fixed end of a text selection while the cursor
        // moves.
        drag.start_world = w;
    }
    drag.travel = std::hypot(p.x - previous.x, p.y - previous.y) + base;
    drag.last_position = p;
    if (drag.travel >= DRAG_THRESHOLD) {
        // Capping keeps the sum from growing during a long drag, and the comparison with the
        // threshold still holds on the next update.
        drag.travel = DRAG_THRESHOLD;
        return {true, previous};
    }
    return {false, previous};
}

// The input of one run in the form both modes use. It refers to the parameters without owning
// them, so it must not outlive the call that made it.
struct Frame {
    MouseControllerSystemParams& params;
    Vec2 p;
    Vec2 w;
    Vec2 wheel;
    bool ctrl = false;
    bool alt = false;
    bool shift = false;

    // Without a GUI context the icon request is dropped, and the rest of the mode still runs.
    void icon(gui::GuiCursor cursor) const {
        if (params.gui_ctx != nullptr) set_cursor_icon(*params.gui_ctx, cursor);
    }
    bool wheel_moved() const { return wheel.x != 0.0F || wheel.y != 0.0F; }
    bool released(MouseButton button) const { return params.mouse_buttons.just_released(button); }

    // Hovering and clicking need the GUI context, so neither happens without one. The was_dragging
    // flags go along so that the release that ends a drag can be told from a click.
    void hover_pass() const {
        if (params.gui_ctx == nullptr) return;
        const HoverInput input{w, params.drag_state.left.was_dragging, params.drag_state.right.was_dragging,
                               &params.mouse_buttons};
        hover_and_click(*params.gui_ctx, params.document, params.app_settings, input,
                        {params.reveal_annotation, params.fit_link_target, params.open_external_link});
    }
    void copy_menu() const {
        request_copy_menu(params.show_copy_context_menu, params.document, params.app_settings.disable_external_links,
                          params.app_settings.disable_internal_links, w);
    }
    // The selection runs from the world position of the press to the current one, so it is worked
    // out anew each frame and not extended step by step.
    void select_text(const MouseButtonDrag& drag) const {
        icon(gui::GuiCursor::TextInput);
        document::glyph_under_cursor(params.document, {drag.start_world.x, drag.start_world.y}, {w.x, w.y});
    }
    // Uses the movement since the last update alone, so the commands of successive frames add up
    // to the whole drag. With a factor of 2, moving from x 100 to 110 sends 20. Rotation takes the
    // two positions unscaled.
    void pan_or_rotate(Vec2 previous) const {
        icon(gui::GuiCursor::Grabbing);
        if (ctrl) {
            params.rotate_camera.send({previous, p});
            return;
        }
        const auto& s = params.app_settings;
        const float f = alt ? s.mouse_pan_factor_alternate : s.mouse_pan_factor;
        params.move_camera.send({{f * (p.x - previous.x), f * (p.y - previous.y)}});
    }
    // Shift swaps the axes, so a vertical wheel moves sideways. The factor of 100 undoes the
    // division of pixel events: at a scroll factor of 1, 30 pixels arrive as 0.3 and move by 30,
    // while one line moves by 100.
    void scroll() const {
        const Vec2 s = shift ? Vec2{wheel.y, wheel.x} : wheel;
        const float k = params.app_settings.mouse_scroll_factor * 100.0F;
        params.move_camera.send({{k * s.x, k * s.y}});
    }
    void zoom() const {
        const auto& s = params.app_settings;
        const float z = alt ? s.mouse_zoom_factor_alternate : s.mouse_zoom_factor;
        // The exponential makes equal turns in opposite directions cancel: at a zoom factor of 1,
        // one line gives 1.1 and one line back gives 1/1.1. The cursor position is sent along with
        // the factor.
        params.zoom_camera.send({p, std::pow(1.1F, (wheel.x + wheel.y) * z)});
    }
    void change_pages() const {
        document::Document& doc = params.document;
        const std::uint64_t n = doc.page_count();
        if (n == 0) return;
        const float t = wheel.x + wheel.y;
        // Any turn above the small tolerance counts as at least one page: 0.3 gives 1 and 1.5
        // gives 2. The 0.001 stops a sum such as 1.0005 from rounding up to 2.
        const float k = std::ceil(std::max(std::fabs(t) - 0.001F, 0.0F));
        // A positive turn goes back towards the first page.
        const float step = t > 0.0F ? -k : k;
        constexpr float LIMIT = 9.22337204e18F;  // 2^63: the saturation bound of a signed 64-bit step
        // Converting a float outside the integer's range is undefined, so the bounds are tested
        // first.
        const std::int64_t steps = step >= LIMIT    ? std::numeric_limits<std::int64_t>::max()
                                   : step <= -LIMIT ? std::numeric_limits<std::int64_t>::min()
                                                    : static_cast<std::int64_t>(step);
        // A current page past the end is pulled back to the last one, which also keeps the
        // subtraction n - 1 - current below from wrapping.
        const std::uint64_t current = std::min(doc.current_page, n - 1);
        std::uint64_t target = 0;
        if (steps < 0) {
            // The minimum has no positive counterpart in 64 signed bits, so its magnitude is
            // written out.
            const std::uint64_t back = steps == std::numeric_limits<std::int64_t>::min()
                                           ? std::uint64_t{1} << 63
                                           : static_cast<std::uint64_t>(-steps);
            target = back >= current ? 0 : current - back;
        } else {
            const auto forward = static_cast<std::uint64_t>(steps);
            // Comparing with the pages that remain avoids an overflowing sum. With 10 pages and
            // current 7, two remain, so 5 steps forward end at page 9.
            target = forward >= n - 1 - current ? n - 1 : current + forward;
        }
        doc.requested_page = target;
    }

    // Left drags select text and right drags pan or rotate. The wheel scrolls, zooms with Ctrl, or
    // changes pages with Alt alone; Ctrl is tested first, so Ctrl with Alt zooms by the alternate
    // factor.
    void select_mode(const DragUpdate& left, const DragUpdate& right) const {
        const MouseControllerState& drags = params.drag_state;
        if (document::visible_glyph_at(params.document, {w.x, w.y})) icon(gui::GuiCursor::TextInput);
        hover_pass();
        // A right button released after a drag has finished a pan or rotation, so no menu is
        // requested.
        if (!drags.right.was_dragging && released(MouseButton::right())) copy_menu();
        if (left.dragging) {
            select_text(drags.left);
        } else if (drags.left.was_dragging) {
            document::clear_selected_annotation(params.document);
        }
        if (right.dragging) pan_or_rotate(right.previous);
        if (wheel_moved()) {
            if (ctrl) {
                zoom();
            } else if (alt) {
                change_pages();
            } else {
                scroll();
            }
        }
    }

    // The buttons swap roles compared with select_mode: left drags pan or rotate and right drags
    // select text. The plain wheel zooms, Ctrl scrolls, and Ctrl with Alt changes pages.
    void pan_mode(const DragUpdate& left, const DragUpdate& right) const {
        const MouseControllerState& drags = params.drag_state;
        icon(gui::GuiCursor::Grab);
        hover_pass();
        if (drags.right.was_dragging) {
            if (right.dragging) {
                select_text(drags.right);
            } else {
                // Runs on the frame in which the right button ends its drag; that release does not
                // request the copy menu.
                document::clear_selected_annotation(params.document);
            }
        } else {
            if (released(MouseButton::right())) copy_menu();
            if (right.dragging) select_text(drags.right);
        }
        if (left.dragging) pan_or_rotate(left.previous);
        if (wheel_moved()) {
            if (!ctrl) {
                zoom();
            } else if (alt) {
                change_pages();
            } else {
                scroll();
            }
        }
    }
};

// Serves only to ask the GUI mask about the space bar; whether it is down is read from the
// keyboard state.
constexpr settings::Keybinding SPACE{.button = settings::KeybindingButton::key(settings::ButtonKind::Space)};

}  // namespace

// Maps the cursor to a fraction of the viewport, then to an offset from its centre, then scales,
// rotates and moves that offset by the camera. In an 800 by 600 viewport at the origin, with
// scales of 1 and no rotation, (600, 150) gives fractions 0.75 and 0.25 and lies 200 right of and
// 150 above the camera. The viewport must have a size other than zero.
Vec2 cursor_world_position(Vec2 p, const LogicalViewport& viewport, const render::OrthographicProjection& projection,
                           const render::Transform& transform) {
    const float u = (p.x - viewport.min_x) / viewport.width;
    const float v = (p.y - viewport.min_y) / viewport.height;
    const float area_width = projection.scale * viewport.width;
    const float area_height = projection.scale * viewport.height;
    const float lx = (2.0F * u - 1.0F) * 0.5F * area_width * transform.scale_x;
    // The negative half flips the axis, as window y grows downwards and world y upwards.
    const float ly = (2.0F * v - 1.0F) * -0.5F * area_height * transform.scale_y;
    const float c = std::cos(transform.rotation);
    const float s = std::sin(transform.rotation);
    return {transform.x + c * lx - s * ly, transform.y + s * lx + c * ly};
}

void run_mouse_controller(MouseControllerSystemParams& params) {
    ActiveMouseMode& mode = params.active_mouse_mode;
    const bool space = !keybinding_masked(params.gui_input_mask, SPACE) && params.keyboard_buttons.pressed(KeyCode::Space);
    // Set before the early exits, so the override also ends when space is released while the
    // cursor is outside the window.
    mode.set_override(space ? std::optional(other_mode(mode.mode)) : std::nullopt);

    // Drops the waiting wheel events, which would otherwise all take effect once the cursor is
    // back over the document.
    const auto end_early = [&] { params.scroll_events.clear(); };
    // Leaving here or below skips update_drag, so a drag keeps its last state until a later frame
    // gets through.
    if (params.gui_input_mask.pointer || !params.primary_window || !params.camera.viewport) return end_early();
    const PrimaryWindowView& window = *params.primary_window;
    const shell::CursorPosition& cursor = params.cursor;
    // The ranges are negated as a whole so that a NaN coordinate is rejected too. The far edges
    // are excluded.
    if (cursor.window != window.entity || !(cursor.x >= 0.0F && cursor.x < window.physical_width) ||
        !(cursor.y >= 0.0F && cursor.y < window.physical_height)) {
        return end_early();
    }
    // Physical pixels become logical ones, as the viewport uses: 300 at a scale factor of 2 is
    // 150.
    const Vec2 p{cursor.x / window.scale_factor, cursor.y / window.scale_factor};
    const Vec2 w = cursor_world_position(p, *params.camera.viewport, params.camera.projection, params.camera.transform);

    MouseControllerState& drags = params.drag_state;
    // Both drags advance in either mode, so switching mode in the middle of a press keeps its
    // travel and start.
    const DragUpdate left = update_drag(drags.left, params.mouse_buttons.pressed(MouseButton::left()), p, w);
    const DragUpdate right = update_drag(drags.right, params.mouse_buttons.pressed(MouseButton::right()), p, w);

    Vec2 wheel;
    for (const shell::MouseWheel& event : params.scroll_events.read()) {
        // Brings both units to lines by counting 100 pixels as one.
        const float per_line = event.unit == shell::MouseScrollUnit::Pixel ? 100.0F : 1.0F;
        wheel.x += event.x / per_line;
        wheel.y += event.y / per_line;
    }

    const auto& keys = params.keyboard_buttons;
    const Frame frame{.params = params,
                      .p = p,
                      .w = w,
                      .wheel = wheel,
                      .ctrl = keys.any_pressed(KeyCode::ControlLeft, KeyCode::ControlRight),
                      .alt = keys.any_pressed(KeyCode::AltLeft, KeyCode::AltRight),
                      .shift = keys.any_pressed(KeyCode::ShiftLeft, KeyCode::ShiftRight)};
    if (mode.effective() == MouseMode::Select) {
        frame.select_mode(left, right);
    } else {
        frame.pan_mode(left, right);
    }
}

void mouse_controller(engine::World& world) {
    // Counted without the other components first, so that a missing or second camera is reported
    // apart from a camera that lacks its projection.
    engine::Query<const render::Camera&> cameras(world);
    QX_ASSERT(cameras.count() == 1, "exactly one camera should exist, found {}", cameras.count());
    engine::Query<const render::Camera&, const render::OrthographicProjection&, const render::Transform&> rows(world);
    auto row = rows.single();
    if (!row) QX_PANIC("The main camera should have an orthographic projection");
    const auto& [camera, projection, transform] = *row;

    // Stays empty when there is no single primary window, and the controller then ends early
    // instead of failing.
    std::optional<PrimaryWindowView> primary;
    engine::Query<engine::Entity, const shell::Window&, engine::With<shell::PrimaryWindow>> windows(world);
    if (auto found = windows.single()) {
        const auto& [entity, window] = *found;
        primary = PrimaryWindowView{entity, static_cast<float>(window.resolution.physical_width),
                                    static_cast<float>(window.resolution.physical_height),
                                    window.resolution.scale_factor};
    }
    auto* gui = world.get_resource_mut<gui::Gui>();
    // One resource supplies both the drag states and the event reader's position, which is how
    // wheel events already read stay read in the next frame.
    auto& state = world.resource_mut<MouseControllerState>();
    MouseControllerSystemParams params{
        .app_settings = world.resource<settings::AppSettings>(),
        .document = world.resource_mut<document::Document>(),
        .keyboard_buttons = world.resource<shell::ButtonInput<KeyCode>>(),
        .mouse_buttons = world.resource<shell::ButtonInput<MouseButton>>(),
        .active_mouse_mode = world.resource_mut<ActiveMouseMode>(),
        .scroll_events = engine::EventReader<shell::MouseWheel>(world.resource<engine::Events<shell::MouseWheel>>(),
                                                                 state.wheel_cursor),
        .gui_input_mask = world.resource<ui::GuiInputMask>(),
        .gui_ctx = gui != nullptr ? gui->context.get() : nullptr,
        .reveal_annotation = world.resource_mut<utils::Action<ui::RevealAnnotation>>(),
        .show_copy_context_menu = world.resource_mut<utils::Action<ui::ShowCopyContextMenu>>(),
        .move_camera = world.resource_mut<utils::Action<ScreenMoveCamera>>(),
        .rotate_camera = world.resource_mut<utils::Action<ScreenRotateCamera>>(),
        .zoom_camera = world.resource_mut<utils::Action<ScreenZoomCamera>>(),
        .fit_link_target = world.resource_mut<utils::Action<FitLinkTarget>>(),
        .primary_window = primary,
        .cursor = world.resource<shell::CursorPosition>(),
        .camera = {camera_logical_viewport(world, camera), projection, transform},
        .drag_state = state,
        .open_external_link = app::spawn_open_external_link,
    };
    run_mouse_controller(params);
}

}  // namespace qx::core::input
