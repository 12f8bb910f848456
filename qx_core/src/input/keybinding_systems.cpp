/*
 * Turns the configured shortcuts into commands and page requests. Both systems build one
 * KeybindingFrame and test the bindings of AppSettings against it one after another, so several
 * bindings can act in the same frame, in the order of the code. Simple bindings send a command at
 * once, while pans, zooms and rotations are first gathered in a local value. Page steps send
 * nothing and write the Document's requested page instead.
 */
#include "input/keybinding_systems.hpp"

#include "app/fullscreen.hpp"
#include "document/document.hpp"
#include "document/document_actions.hpp"
#include "document/location_history_plugin.hpp"
#include "input/camera_commands.hpp"
#include "input/keybinding_matching.hpp"
#include "input/mouse_mode.hpp"
#include "loading/load_request.hpp"
#include "qx_engine/events.hpp"
#include "qx_engine/time.hpp"
#include "qx_shell/window/window.hpp"
#include "settings/app_settings.hpp"
#include "ui/ui_state.hpp"
#include "utils/action.hpp"

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace qx::core::input {

namespace {

using settings::Keybinding;
using Trigger = KeybindingTrigger;

// The default argument lets a command without data be sent by its type alone, as in
// send<FitPage>(world). The matching Action resource must already exist.
template <class T>
void send(engine::World& world, T command = {}) {
    world.resource_mut<utils::Action<T>>().send(std::move(command));
}

// Asks for the page `by` pages from the current one, kept within the document. The Document is
// flagged as changed even when it has no pages.
void request_page(engine::World& world, std::int64_t by) {
    auto& doc = world.resource_mut<document::Document>();
    const std::uint64_t count = doc.page_count();
    if (count == 0) return;
    // Signed arithmetic lets a step back from page 0 reach -1, which the last line raises to 0.
    // With 10 pages last is 9, so a step forward from page 9 gives min(10, 9) and stays there.
    // Zero pages must return earlier, because count - 1 would wrap.
    const std::int64_t last = static_cast<std::int64_t>(count - 1);
    const std::int64_t target = std::min(static_cast<std::int64_t>(doc.current_page) + by, last);
    doc.requested_page = static_cast<std::uint64_t>(std::max<std::int64_t>(target, 0));
}

constexpr float DEGREES_TO_RADIANS = 0.017453292F;

}  // namespace

void handle_ui_keybindings(engine::World& world) {
    const auto& s = world.resource<settings::AppSettings>();
    const KeybindingFrame frame = keybinding_frame(world);
    auto fresh = [&](const Keybinding& b) { return frame.fires(b, Trigger::JustPressed); };
    if (fresh(s.kb_toggle_render_stats)) send<ui::ToggleRenderStats>(world);
    if (fresh(s.kb_toggle_toolbar)) send<ui::ToggleToolbar>(world);
    if (fresh(s.kb_toggle_settings)) send<ui::ToggleSettings>(world);
    if (fresh(s.kb_toggle_outline)) send<ui::ToggleOutline>(world);
    if (fresh(s.kb_toggle_layers)) send<ui::ToggleLayers>(world);
    if (fresh(s.kb_toggle_annotations)) send<ui::ToggleAnnotations>(world);
    if (fresh(s.kb_show_find)) send<ui::ShowFind>(world);
    if (fresh(s.kb_show_screenshot)) send<ui::ShowScreenshot>(world);
    if (fresh(s.kb_toggle_dark_mode)) send<ToggleDarkMode>(world);
    if (fresh(s.kb_jump_to_page)) send<ui::JumpToPage>(world);
}

void handle_global_keybindings(engine::World& world) {
    const auto& s = world.resource<settings::AppSettings>();
    const KeybindingFrame frame = keybinding_frame(world);
    auto fresh = [&](const Keybinding& b) { return frame.fires(b, Trigger::JustPressed); };
    auto step = [&](const Keybinding& b) { return frame.fires(b, Trigger::PressEvent); };
    // A held binding asks for the next frame while it matches and acts from its second frame on.
    auto held = [&](const Keybinding& b) {
        if (!frame.fires(b, Trigger::Held)) return false;
        world.resource_mut<engine::Events<shell::RequestRedraw>>().send({});
        // On the fresh frame a key bound to both a step and a smooth movement therefore makes just
        // the step.
        return !keybinding_just_pressed(b, *frame.keys, *frame.mouse);
    };
    // A lambda, so that Time is looked up only when a smooth binding acts.
    auto dt = [&] { return static_cast<float>(world.resource<engine::Time>().delta_seconds()); };

    if (fresh(s.kb_pick_document)) send<loading::PickDocument>(world);
    if (const auto* doc = world.get_resource<document::Document>()) {
        if (fresh(s.kb_reload_document)) send(world, loading::LoadDocument{doc->document_path});
        // Both page steps count from current_page, so if the two bindings fire in one frame the
        // later request replaces the earlier one.
        if (step(s.kb_prev_page)) request_page(world, -1);
        if (step(s.kb_next_page)) request_page(world, 1);
        if (step(s.kb_jump_backward)) send<document::JumpBackward>(world);
        if (step(s.kb_jump_backward_secondary)) send<document::JumpBackward>(world);
        if (step(s.kb_jump_forward)) send<document::JumpForward>(world);
        if (step(s.kb_jump_forward_secondary)) send<document::JumpForward>(world);
    }
    if (fresh(s.kb_cycle_mouse_mode)) send<CycleMouseMode>(world);
    if (held(s.kb_center_horizontally)) send<CenterHorizontally>(world);
    if (held(s.kb_center_vertically)) send<CenterVertically>(world);

    // The signs match those of a mouse drag in ScreenMoveCamera: panning up sends the same
    // positive y as dragging the page downwards.
    const float pan_step = static_cast<float>(s.keybindings_pan_step);
    Vec2 pan;
    if (step(s.kb_pan_up_step)) pan.y += pan_step;
    if (step(s.kb_pan_down_step)) pan.y -= pan_step;
    if (step(s.kb_pan_left_step)) pan.x += pan_step;
    if (step(s.kb_pan_right_step)) pan.x -= pan_step;
    // Smooth movement runs at two steps per second whatever the frame rate: with a step of 50 and
    // a frame of 0.02 seconds this adds 2.
    if (held(s.kb_pan_up_smooth)) pan.y += 2.0F * dt() * pan_step;
    if (held(s.kb_pan_down_smooth)) pan.y -= 2.0F * dt() * pan_step;
    if (held(s.kb_pan_left_smooth)) pan.x += 2.0F * dt() * pan_step;
    if (held(s.kb_pan_right_smooth)) pan.x -= 2.0F * dt() * pan_step;
    // Opposite steps in one frame cancel to zero and send nothing.
    if (pan.x != 0.0F || pan.y != 0.0F) send(world, ScreenMoveCamera{pan});  // NaN included

    if (fresh(s.kb_fit_page)) send<FitPage>(world);
    if (fresh(s.kb_fill_page)) send<FillPage>(world);
    if (fresh(s.kb_set_zoom_100)) send(world, SetCameraZoom{1.0F});
    // Zoom steps multiply, so the neutral value is 1 and zooming out uses the reciprocal: a step
    // of 1.25 gives 1.25 in and 0.8 out.
    const float zoom_step = s.keybindings_zoom_step;
    float factor = 1.0F;
    if (step(s.kb_zoom_out_step)) factor *= 1.0F / zoom_step;
    if (step(s.kb_zoom_in_step)) factor *= zoom_step;
    // The exponent makes the factors of successive frames multiply to the same total at any frame
    // rate. One second of holding gives the step squared, so 1.25 grows to 1.5625 when zooming in.
    if (held(s.kb_zoom_out_smooth)) factor *= std::pow(1.0F / zoom_step, 2.0F * dt());
    if (held(s.kb_zoom_in_smooth)) factor *= std::pow(zoom_step, 2.0F * dt());
    if (factor != 1.0F) send(world, ZoomCamera{factor});

    if (fresh(s.kb_set_rotation_0)) send(world, SetCameraRotation{0.0F});
    // The camera takes radians, so the quarter turns are written as multiples of half pi.
    if (fresh(s.kb_set_rotation_90)) send(world, SetCameraRotation{1.5707964F});
    if (fresh(s.kb_set_rotation_180)) send(world, SetCameraRotation{3.1415927F});
    if (fresh(s.kb_set_rotation_270)) send(world, SetCameraRotation{4.712389F});
    const float rotation_step = s.keybindings_rotation_step;
    float degrees = 0.0F;
    if (step(s.kb_rotate_left_step)) degrees -= rotation_step;
    if (step(s.kb_rotate_right_step)) degrees += rotation_step;
    if (held(s.kb_rotate_left_smooth)) degrees -= 2.0F * dt() * rotation_step;
    if (held(s.kb_rotate_right_smooth)) degrees += 2.0F * dt() * rotation_step;
    // The steps are summed in degrees, the unit of the setting, and converted once here: 15
    // degrees become about 0.262 radians.
    if (degrees != 0.0F) send(world, RotateCamera{std::nullopt, degrees * DEGREES_TO_RADIANS});

    if (fresh(s.kb_toggle_annotations_visibility)) send<document::ToggleAnnotationsVisibility>(world);
    if (fresh(s.kb_select_all_text)) send<document::SelectAllText>(world);
    if (fresh(s.kb_copy_selected_text)) send<document::CopySelectedText>(world);
    if (fresh(s.kb_copy_raw_selected_text)) send<document::CopyRawSelectedText>(world);
    if (fresh(s.kb_toggle_fullscreen)) send<app::ToggleFullscreen>(world);
}

}  // namespace qx::core::input
