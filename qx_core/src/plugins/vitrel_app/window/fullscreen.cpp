/*
 * Moves the primary window in and out of fullscreen and saves its placement on closing.
 * track_frame_extents measures the decorations while the window is normal, and window_state_of
 * uses them to turn the tracked client position into a frame position. handle_fullscreen records
 * that state on entry, and handle_primary_window_closing saves the record if the window closes
 * while fullscreen.
 */
#include "plugins/vitrel_app/window/fullscreen.hpp"

#include "plugins/vitrel_app/keybinding/keybinding_matching.hpp"

#include <SDL2/SDL.h>

namespace qx::core::vitrel_app::window {

using engine::KeyCode;

// A client area at (108, 131) with decorations of 8 on the left and 31 above is stored as (100,
// 100); the size is passed on unchanged.
WindowState window_state_of(const engine::WindowPlacement& placement, const FrameExtents& frame) {
    // A minimized window counts as not maximized, whatever it would restore to.
    return {placement.x - frame.left, placement.y - frame.top, placement.width, placement.height,
            placement.maximized && !placement.minimized};
}

void track_frame_extents(
    engine::Query<engine::Entity, const engine::Window&, const engine::WindowPlacement&, engine::With<engine::PrimaryWindow>>
        windows,
    engine::ResMut<FrameExtents> extents, std::optional<engine::Res<engine::SdlWindows>> native, engine::MainThread) {
    auto row = windows.single();
    if (!row || !native) return;
    auto& [entity, window, placement] = *row;
    SDL_Window* sdl = (*native)->get(entity);
    // SDL's own flags are checked besides the tracked placement, so both must call the window
    // normal before its widths are kept.
    if (sdl == nullptr || !window.visible || window.mode != engine::WindowMode::Windowed || placement.maximized ||
        placement.minimized || (SDL_GetWindowFlags(sdl) & (SDL_WINDOW_MAXIMIZED | SDL_WINDOW_MINIMIZED)) != 0) {
        return;
    }
    int top = 0;
    int left = 0;
    // SDL takes top before left, the reverse of FrameExtents, and returns 0 on success; on failure
    // the earlier widths stay.
    if (SDL_GetWindowBordersSize(sdl, &top, &left, nullptr, nullptr) == 0) {
        if (extents.read().left != left || extents.read().top != top) *extents = FrameExtents{left, top};
    }
}

void handle_fullscreen(
    engine::Query<engine::Window&, const engine::WindowPlacement&, engine::With<engine::PrimaryWindow>> windows,
    engine::ResMut<LatestWindowState> latest, engine::ResMut<utils::Action<ToggleFullscreen>> toggle,
    std::optional<engine::Res<ui::GuiInputMask>> mask, engine::Res<engine::ButtonInput<engine::KeyCode>> keys,
    engine::Res<engine::ButtonInput<engine::MouseButton>> mouse, engine::Res<FrameExtents> frame) {
    auto row = windows.single();
    if (!row) return;  // a pending toggle waits for a single primary window
    auto& [window, placement] = *row;

    // Runs before the Escape checks, so neither the GUI mask nor a held modifier blocks a toggle.
    // A plain Escape in the same frame as a toggle into fullscreen ends it at once.
    if (toggle->take()) {
        if (window.mode == engine::WindowMode::Windowed) {
            latest->state = window_state_of(placement, *frame);
            window.mode = engine::WindowMode::BorderlessFullscreen;
        } else {
            window.mode = engine::WindowMode::Windowed;
        }
    }

    const settings::Keybinding leave_fullscreen{
        .button = settings::KeybindingButton::key(settings::ButtonKind::Escape)};
    if (mask && keybinding::keybinding_masked(**mask, leave_fullscreen)) return;
    // A held modifier makes this another key combination, so only Escape by itself leaves
    // fullscreen.
    if (keys->any_pressed(KeyCode::ControlLeft, KeyCode::ControlRight, KeyCode::AltLeft, KeyCode::AltRight,
                          KeyCode::ShiftLeft, KeyCode::ShiftRight, KeyCode::SuperLeft, KeyCode::SuperRight)) {
        return;
    }
    if (keybinding::keybinding_just_pressed(leave_fullscreen, *keys, *mouse)) {
        window.mode = engine::WindowMode::Windowed;
    }
}

void handle_primary_window_closing(
    engine::Query<engine::Window&, const engine::WindowPlacement&, engine::With<engine::PrimaryWindow>,
                  engine::With<engine::ClosingWindow>>
        windows,
    engine::Res<LatestWindowState> latest, engine::Res<FrameExtents> frame) {
    auto row = windows.single();
    if (!row) return;
    auto& [window, placement] = *row;
    window.visible = false;
    if (window.mode != engine::WindowMode::Windowed) {
        save_window_state(latest->state);
    } else {
        save_window_state(window_state_of(placement, *frame));
    }
}

}  // namespace qx::core::vitrel_app::window
