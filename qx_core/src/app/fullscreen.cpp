/*
 * Switches the primary window in and out of borderless fullscreen and saves its placement on
 * closing. track_frame_extents measures the decorations while the window is normal, and
 * window_state_of uses them to turn the tracked client position into a frame position.
 * handle_fullscreen records that state on entry, and handle_primary_window_closing falls back to
 * it when the window closes in fullscreen.
 */
#include "app/fullscreen.hpp"

#include "input/keybinding_matching.hpp"

#include <SDL2/SDL.h>

namespace qx::core::app {

using shell::KeyCode;

// Only the position moves: with x = 100 and a left border of 4 the saved x is 96, while width and
// height stay those of the placement.
settings::WindowState window_state_of(const shell::WindowPlacement& placement, const FrameExtents& frame) {
    // A minimized window counts as not maximized, whatever it would restore to.
    return {placement.x - frame.left, placement.y - frame.top, placement.width, placement.height,
            placement.maximized && !placement.minimized};
}

void track_frame_extents(
    engine::Query<engine::Entity, const shell::Window&, const shell::WindowPlacement&, engine::With<shell::PrimaryWindow>>
        windows,
    engine::ResMut<FrameExtents> extents, std::optional<engine::Res<shell::SdlWindows>> native, engine::MainThread) {
    auto row = windows.single();
    if (!row || !native) return;
    auto& [entity, window, placement] = *row;
    SDL_Window* sdl = (*native)->get(entity);
    // Both the tracked placement and SDL's current flags must call the window normal. Otherwise
    // the last measured extents are kept.
    if (sdl == nullptr || !window.visible || window.mode != shell::WindowMode::Windowed || placement.maximized ||
        placement.minimized || (SDL_GetWindowFlags(sdl) & (SDL_WINDOW_MAXIMIZED | SDL_WINDOW_MINIMIZED)) != 0) {
        return;
    }
    int top = 0;
    int left = 0;
    // SDL returns 0 on success; on failure the earlier extents stay in use.
    if (SDL_GetWindowBordersSize(sdl, &top, &left, nullptr, nullptr) == 0) {
        if (extents.read().left != left || extents.read().top != top) *extents = FrameExtents{left, top};
    }
}

void handle_fullscreen(
    engine::Query<shell::Window&, const shell::WindowPlacement&, engine::With<shell::PrimaryWindow>> windows,
    engine::ResMut<LatestWindowState> latest, engine::ResMut<utils::Action<ToggleFullscreen>> toggle,
    std::optional<engine::Res<ui::GuiInputMask>> mask, engine::Res<shell::ButtonInput<shell::KeyCode>> keys,
    engine::Res<shell::ButtonInput<shell::MouseButton>> mouse, engine::Res<FrameExtents> frame) {
    auto row = windows.single();
    if (!row) return;  // a pending toggle waits for a single primary window
    auto& [window, placement] = *row;

    // Handled before the Escape checks, whose early returns would otherwise skip a requested
    // toggle. If a plain Escape arrives in the same frame, it runs second and the window ends up
    // windowed.
    if (toggle->take()) {
        if (window.mode == shell::WindowMode::Windowed) {
            // Must be taken before the mode changes, while the placement still describes the
            // windowed state.
            latest->state = window_state_of(placement, *frame);
            window.mode = shell::WindowMode::BorderlessFullscreen;
        } else {
            window.mode = shell::WindowMode::Windowed;
        }
    }

    const settings::Keybinding leave_fullscreen{
        .button = settings::KeybindingButton::key(settings::ButtonKind::Escape)};
    // Without a mask resource nothing holds Escape back.
    if (mask && input::keybinding_masked(**mask, leave_fullscreen)) return;
    // Any held modifier makes it a different shortcut, so the mode is left alone.
    if (keys->any_pressed(KeyCode::ControlLeft, KeyCode::ControlRight, KeyCode::AltLeft, KeyCode::AltRight,
                          KeyCode::ShiftLeft, KeyCode::ShiftRight, KeyCode::SuperLeft, KeyCode::SuperRight)) {
        return;
    }
    if (input::keybinding_just_pressed(leave_fullscreen, *keys, *mouse)) {
        window.mode = shell::WindowMode::Windowed;
    }
}

void handle_primary_window_closing(
    engine::Query<shell::Window&, const shell::WindowPlacement&, engine::With<shell::PrimaryWindow>,
                  engine::With<shell::ClosingWindow>>
        windows,
    engine::Res<LatestWindowState> latest, engine::Res<FrameExtents> frame) {
    auto row = windows.single();
    if (!row) return;
    auto& [window, placement] = *row;
    window.visible = false;
    // Relies on the state recorded when fullscreen was entered, so the next start gets the
    // windowed placement back.
    if (window.mode != shell::WindowMode::Windowed) {
        settings::save_window_state(latest->state);
    } else {
        settings::save_window_state(window_state_of(placement, *frame));
    }
}

}  // namespace qx::core::app
