#pragma once
// Fullscreen on request and plain Escape, and saving the placement when the window closes.

#include "app/window_resources.hpp"
#include "qx_shell/input/button_input.hpp"
#include "qx_shell/input/key_code.hpp"
#include "qx_shell/input/mouse_button.hpp"
#include "qx_shell/window/sdl_windows.hpp"
#include "ui/input_state.hpp"
#include "utils/action.hpp"

#include <cstdint>

#include <optional>

namespace qx::core::app {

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
settings::WindowState window_state_of(const shell::WindowPlacement& placement, const FrameExtents& frame);

// First (main thread): keeps FrameExtents while the window is shown normal.
void track_frame_extents(
    engine::Query<engine::Entity, const shell::Window&, const shell::WindowPlacement&, engine::With<shell::PrimaryWindow>>
        windows,
    engine::ResMut<FrameExtents> extents, std::optional<engine::Res<shell::SdlWindows>> native, engine::MainThread);

// HandleActions: a pending toggle switches the mode (recording the windowed placement first
// when entering fullscreen); a plain Escape the GUI did not take leaves fullscreen.
void handle_fullscreen(
    engine::Query<shell::Window&, const shell::WindowPlacement&, engine::With<shell::PrimaryWindow>> windows,
    engine::ResMut<LatestWindowState> latest, engine::ResMut<utils::Action<ToggleFullscreen>> toggle,
    std::optional<engine::Res<ui::GuiInputMask>> mask, engine::Res<shell::ButtonInput<shell::KeyCode>> keys,
    engine::Res<shell::ButtonInput<shell::MouseButton>> mouse, engine::Res<FrameExtents> frame);

// PostUpdate: a closing primary window is hidden and its placement saved to "Window.toml" (the
// live one when windowed, else the one recorded when fullscreen was entered).
void handle_primary_window_closing(
    engine::Query<shell::Window&, const shell::WindowPlacement&, engine::With<shell::PrimaryWindow>,
                  engine::With<shell::ClosingWindow>>
        windows,
    engine::Res<LatestWindowState> latest, engine::Res<FrameExtents> frame);

}  // namespace qx::core::app
