#pragma once
// actions_handler: the system that takes the fifteen camera commands every frame, while a Document
// exists, and applies them to the one camera. While the camera's viewport is smaller than one
// physical pixel either way nothing is taken.

#include "input/camera_actions.hpp"
#include "qx_engine/world.hpp"
#include "qx_render/camera.hpp"

#include <optional>

namespace qx::core::input {

// The camera's logical viewport: its own viewport, else its window's whole size, in physical
// pixels divided by the window's scale factor; none while the window is gone or the viewport is
// smaller than one physical pixel either way.
std::optional<LogicalViewport> camera_logical_viewport(engine::World& world, const render::Camera& camera);

void actions_handler(engine::World& world);

}  // namespace qx::core::input
