#include "plugins/vitrel_app/window/fullscreen.hpp"

#include "plugins/vitrel_app/keybinding/keybinding_matching.hpp"

#include <SDL2/SDL.h>

namespace qx::core::vitrel_app::window {

using engine::KeyCode;

namespace {

// The window's normal placement; the frame's decoration widths come from the native window
// when there is one.
WindowState read_placement(engine::Entity entity, const engine::WindowPlacement& placement,
                           const std::optional<engine::Res<engine::SdlWindows>>& native) {
    int top = 0;
    int left = 0;
    if (native) {
        if (SDL_Window* sdl = (*native)->get(entity)) {
            if (SDL_GetWindowBordersSize(sdl, &top, &left, nullptr, nullptr) != 0) top = left = 0;
        }
    }
    return window_state_of(placement, left, top);
}

}  // namespace

WindowState window_state_of(const engine::WindowPlacement& placement, std::int32_t frame_left, std::int32_t frame_top) {
    return {placement.x - frame_left, placement.y - frame_top, placement.width, placement.height, placement.maximized};
}

void handle_fullscreen(
    engine::Query<engine::Entity, engine::Window&, const engine::WindowPlacement&, engine::With<engine::PrimaryWindow>>
        windows,
    engine::ResMut<LatestWindowState> latest, engine::ResMut<utils::Action<ToggleFullscreen>> toggle,
    std::optional<engine::Res<ui::GuiInputMask>> mask, engine::Res<engine::ButtonInput<engine::KeyCode>> keys,
    engine::Res<engine::ButtonInput<engine::MouseButton>> mouse, std::optional<engine::Res<engine::SdlWindows>> native) {
    auto row = windows.single();
    if (!row) return;  // a pending toggle waits for a single primary window
    auto& [entity, window, placement] = *row;

    if (toggle->take()) {
        if (window.mode == engine::WindowMode::Windowed) {
            latest->state = read_placement(entity, placement, native);
            window.mode = engine::WindowMode::BorderlessFullscreen;
        } else {
            window.mode = engine::WindowMode::Windowed;
        }
    }

    const settings::Keybinding leave_fullscreen{
        .button = settings::KeybindingButton::key(settings::ButtonKind::Escape)};
    if (mask && keybinding::keybinding_masked(**mask, leave_fullscreen)) return;
    if (keys->any_pressed(KeyCode::ControlLeft, KeyCode::ControlRight, KeyCode::AltLeft, KeyCode::AltRight,
                          KeyCode::ShiftLeft, KeyCode::ShiftRight, KeyCode::SuperLeft, KeyCode::SuperRight)) {
        return;
    }
    if (keybinding::keybinding_just_pressed(leave_fullscreen, *keys, *mouse)) {
        window.mode = engine::WindowMode::Windowed;
    }
}

void handle_primary_window_closing(
    engine::Query<engine::Entity, engine::Window&, const engine::WindowPlacement&, engine::With<engine::PrimaryWindow>,
                  engine::With<engine::ClosingWindow>>
        windows,
    engine::Res<LatestWindowState> latest, std::optional<engine::Res<engine::SdlWindows>> native) {
    auto row = windows.single();
    if (!row) return;
    auto& [entity, window, placement] = *row;
    window.visible = false;
    if (window.mode != engine::WindowMode::Windowed) {
        save_window_state(latest->state);
    } else {
        // A minimized window restores to its normal rectangle; its maximized flag stays as
        // tracked, which the shell clears while minimized.
        save_window_state(read_placement(entity, placement, native));
    }
}

}  // namespace qx::core::vitrel_app::window
