#include "input/main_camera.hpp"

#include "qx_render/camera.hpp"
#include "ui/camera_effects.hpp"

namespace qx::core::input {

void spawn_main_camera(engine::Commands commands) {
    commands.spawn(render::Camera{}, render::Transform{}, render::OrthographicProjection{}, ui::VitrelCameraEffects{});
}

}  // namespace qx::core::input
