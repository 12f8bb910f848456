/*
 * Builds the main camera's components from the settings and spawns them as one entity; the
 * settings are read at that moment, so later changes to them do not reach the camera through this
 * code.
 */
#include "input/main_camera.hpp"

#include "passes/render_node.hpp"

namespace qx::core::input {

VitrelCameraBundle camera_bundle(const settings::AppSettings& settings) {
    const auto& bg = settings.background_color;
    VitrelCameraBundle bundle;
    // Dividing by 255 maps the channels to the range 0 to 1, so 51 becomes 0.2; alpha is fixed at
    // opaque.
    bundle.camera.clear_color = {render::ClearColorConfig::Kind::Custom,
                                 {bg.red / 255.0, bg.green / 255.0, bg.blue / 255.0, 1.0}};
    bundle.graph = {render::render_label<passes::VitrelRenderGraph>()};
    bundle.projection = {.near = 0.0F, .far = 1.0F, .scale = 1.0F};
    bundle.transform.z = 1.0F;
    bundle.msaa = {4};
    bundle.effects = {.dezari_start = std::nullopt, .dark_mode = settings.start_in_dark_mode};
    return bundle;
}

void spawn_main_camera(engine::Commands commands, engine::Res<settings::AppSettings> settings) {
    auto b = camera_bundle(*settings);
    commands.spawn(std::move(b.camera), std::move(b.graph), b.projection, b.transform, b.msaa, b.effects);
}

}  // namespace qx::core::input
