#pragma once
// actions_handler: the system that takes the fifteen camera commands every frame, while a Document
// exists, and applies them to the one camera. While the camera's viewport is smaller than one
// physical pixel either way nothing is taken.

#include "qx_engine/world.hpp"

namespace qx::core::input {

void actions_handler(engine::World& world);

}  // namespace qx::core::input
