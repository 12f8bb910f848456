#pragma once
// Fullscreen on request and plain Escape, and saving the placement when the window closes.

#include "plugins/vitrel_app/ui/input_state.hpp"
#include "plugins/vitrel_app/window/window_resources.hpp"
#include "utils/action.hpp"

#include "input/button_input.hpp"
#include "input/key_code.hpp"
#include "input/mouse_button.hpp"
#include "window/sdl_windows.hpp"

#include <cstdint>

#include <optional>

namespace qx::core::vitrel_app::window {

// The command to switch the primary window between windowed and borderless fullscreen.
struct ToggleFullscreen {};

// The decoration widths left and above the client area of the normal (windowed, restored)
// window. A window placed at a position puts its frame there, while the shell tracks the client
// area; a saved state holds the frame's position so that a reopened window does not creep.
struct FrameExtents {
    std::int32_t left = 0;
    std::int32_t top = 0;
};

// The window's normal rectangle and maximized flag as the window shell tracks them, moved to
// the frame's position.
WindowState window_state_of(const engine::WindowPlacement& placement, const FrameExtents& frame);

// First (main thread): keeps FrameExtents while the window is shown normal.
void track_frame_extents(
    engine::Query<engine::Entity, const engine::Window&, const engine::WindowPlacement&, engine::With<engine::PrimaryWindow>>
        windows,
    engine::ResMut<FrameExtents> extents, std::optional<engine::Res<engine::SdlWindows>> native, engine::MainThread);

// HandleActions: a pending toggle switches the mode (recording the windowed placement first
// when entering fullscreen); a plain Escape the GUI did not take leaves fullscreen.
void handle_fullscreen(
    engine::Query<engine::Window&, const engine::WindowPlacement&, engine::With<engine::PrimaryWindow>> windows,
    engine::ResMut<LatestWindowState> latest, engine::ResMut<utils::Action<ToggleFullscreen>> toggle,
    std::optional<engine::Res<ui::GuiInputMask>> mask, engine::Res<engine::ButtonInput<engine::KeyCode>> keys,
    engine::Res<engine::ButtonInput<engine::MouseButton>> mouse, engine::Res<FrameExtents> frame);

// PostUpdate: a closing primary window is hidden and its placement saved to "Window.toml" (the
// live one when windowed, else the one recorded when fullscreen was entered).
void handle_primary_window_closing(
    engine::Query<engine::Window&, const engine::WindowPlacement&, engine::With<engine::PrimaryWindow>,
                  engine::With<engine::ClosingWindow>>
        windows,
    engine::Res<LatestWindowState> latest, engine::Res<FrameExtents> frame);

}  // namespace qx::core::vitrel_app::window
