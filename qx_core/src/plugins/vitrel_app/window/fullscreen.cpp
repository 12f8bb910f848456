#include "plugins/vitrel_app/window/fullscreen.hpp"

#include "plugins/vitrel_app/keybinding/keybinding_matching.hpp"

namespace qx::core::vitrel_app::window {

using engine::KeyCode;

WindowState window_state_of(const engine::WindowPlacement& placement) {
    return {placement.x, placement.y, placement.width, placement.height, placement.maximized};
}

void handle_fullscreen(
    engine::Query<engine::Window&, const engine::WindowPlacement&, engine::With<engine::PrimaryWindow>> windows,
    engine::ResMut<LatestWindowState> latest, engine::ResMut<utils::Action<ToggleFullscreen>> toggle,
    std::optional<engine::Res<ui::GuiInputMask>> mask, engine::Res<engine::ButtonInput<engine::KeyCode>> keys,
    engine::Res<engine::ButtonInput<engine::MouseButton>> mouse) {
    auto row = windows.single();
    if (!row) return;  // a pending toggle waits for a single primary window
    auto& [window, placement] = *row;

    if (toggle->take()) {
        if (window.mode == engine::WindowMode::Windowed) {
            latest->state = window_state_of(placement);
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
    engine::Query<engine::Window&, const engine::WindowPlacement&, engine::With<engine::PrimaryWindow>,
                  engine::With<engine::ClosingWindow>>
        windows,
    engine::Res<LatestWindowState> latest) {
    auto row = windows.single();
    if (!row) return;
    auto& [window, placement] = *row;
    window.visible = false;
    if (window.mode != engine::WindowMode::Windowed) {
        save_window_state(latest->state);
    } else {
        // A minimized window restores to its normal rectangle; its maximized flag stays as
        // tracked, which the shell clears while minimized.
        save_window_state(window_state_of(placement));
    }
}

}  // namespace qx::core::vitrel_app::window
