#pragma once
// Placing the primary window at start-up: the saved rectangle, raised to the minimum size and
// fitted onto the display nearest its top-left corner, applied while the window is hidden; the
// window is shown on the third frame.

#include "app/window_resources.hpp"
#include "qx_engine/commands.hpp"
#include "qx_shell/window/sdl_windows.hpp"

#include <optional>

#include <cstdint>
#include <span>

namespace qx::core::app {

inline constexpr std::uint32_t MIN_WINDOW_WIDTH = 180;
inline constexpr std::uint32_t MIN_WINDOW_HEIGHT = 120;

struct DisplayRect {
    std::int32_t x = 0;
    std::int32_t y = 0;
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    bool operator==(const DisplayRect&) const = default;
};

// The display nearest (x, y) (squared distance to its closed rectangle, saturating at 2^31 - 1):
// the first one containing the point, else the nearest, the later one on a tie. None when the
// list is empty.
std::optional<DisplayRect> nearest_display(std::span<const DisplayRect> displays, std::int32_t x, std::int32_t y);

// The saved state raised to the minimum size, then shrunk and moved only as far as needed to lie
// inside the nearest display. With no display the raised rectangle stays where it was.
settings::WindowState fit_window_state(settings::WindowState saved, std::span<const DisplayRect> displays);

// Startup (main thread): reads "Window.toml", gives the hidden window the fitted rectangle and
// inserts LatestWindowState.
void restore_window_state(engine::Query<shell::Window&, engine::With<shell::PrimaryWindow>> windows,
                          engine::Query<const shell::Monitor&> monitors, engine::Commands commands,
                          engine::MainThread);

// First (main thread): shows the window on its third run and sets PrimaryWindowReady on its
// fourth, maximizing the shown window then when it was saved maximized; until then it asks for
// the next frame at once.
void show_primary_window_after_first_frame_rendered(
    engine::Local<std::uint32_t> runs,
    engine::Query<engine::Entity, shell::Window&, shell::WindowPlacement&, engine::With<shell::PrimaryWindow>> windows,
    engine::ResMut<PrimaryWindowReady> ready, engine::Res<LatestWindowState> latest,
    engine::ResMut<UpdateModeManager> requests, std::optional<engine::Res<shell::SdlWindows>> native,
    engine::MainThread);

}  // namespace qx::core::app
