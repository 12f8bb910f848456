#pragma once
// The one main camera: camera, transform, orthographic projection and effects, drawing into the
// primary window. Spawned at start-up; the render passes give it its render graph.

#include "qx_engine/system_param.hpp"

namespace qx::core::input {

void spawn_main_camera(engine::Commands commands);

}  // namespace qx::core::input
