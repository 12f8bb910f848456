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

// The window's normal rectangle and maximized flag as the window shell tracks them, with the
// position moved from the client area to the frame (`frame_left`, `frame_top`: the decoration
// widths), which is where a window placed at that position puts its frame.
WindowState window_state_of(const engine::WindowPlacement& placement, std::int32_t frame_left, std::int32_t frame_top);

// HandleActions: a pending toggle switches the mode (recording the windowed placement first
// when entering fullscreen); a plain Escape the GUI did not take leaves fullscreen.
void handle_fullscreen(
    engine::Query<engine::Entity, engine::Window&, const engine::WindowPlacement&, engine::With<engine::PrimaryWindow>>
        windows,
    engine::ResMut<LatestWindowState> latest, engine::ResMut<utils::Action<ToggleFullscreen>> toggle,
    std::optional<engine::Res<ui::GuiInputMask>> mask, engine::Res<engine::ButtonInput<engine::KeyCode>> keys,
    engine::Res<engine::ButtonInput<engine::MouseButton>> mouse, std::optional<engine::Res<engine::SdlWindows>> native);

// PostUpdate: a closing primary window is hidden and its placement saved to "Window.toml" (the
// live one when windowed, else the one recorded when fullscreen was entered).
void handle_primary_window_closing(
    engine::Query<engine::Entity, engine::Window&, const engine::WindowPlacement&, engine::With<engine::PrimaryWindow>,
                  engine::With<engine::ClosingWindow>>
        windows,
    engine::Res<LatestWindowState> latest, std::optional<engine::Res<engine::SdlWindows>> native);

}  // namespace qx::core::vitrel_app::window
