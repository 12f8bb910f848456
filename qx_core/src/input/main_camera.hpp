#pragma once
// The one camera: orthographic (near 0, far 1, centred on its position, one world unit per logical
// pixel at scale 1), at (0, 0, 1) looking down -z so that depth equals world z, 4 samples,
// rendered by the program's render sub-graph, cleared to the settings' background colour (sRGB)
// and starting in dark mode when the settings say so. Spawned once at start-up.

#include "qx_engine/system_param.hpp"
#include "qx_render/camera.hpp"
#include "settings/app_settings.hpp"
#include "ui/camera_effects.hpp"

namespace qx::core::input {

struct VitrelCameraBundle {
    render::Camera camera;
    render::CameraRenderGraph graph;
    render::OrthographicProjection projection;
    render::Transform transform;
    render::Msaa msaa;
    ui::VitrelCameraEffects effects;
};

VitrelCameraBundle camera_bundle(const settings::AppSettings& settings);

void spawn_main_camera(engine::Commands commands, engine::Res<settings::AppSettings> settings);

}  // namespace qx::core::input
