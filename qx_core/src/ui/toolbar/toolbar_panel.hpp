#pragma once
// The toolbar as the main window system draws it: everything it borrows for the frame is taken
// from the world (slots that do not exist are left out).

#include "qx_engine/world.hpp"
#include "qx_render/camera.hpp"
#include "ui/camera_effects.hpp"
#include "ui/ui_state.hpp"

#include <array>
#include <cstdint>

namespace qx::core::ui {

// Fills the top panel: `view_size` is the camera's viewport in physical pixels.
void world_toolbar_panel_ui(engine::World& world, UiState& state, render::Transform& transform,
                            const render::OrthographicProjection& projection, VitrelCameraEffects& effects,
                            std::array<std::uint32_t, 2> view_size);

}  // namespace qx::core::ui
