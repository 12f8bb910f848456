/*
 * Feeds the pending camera actions of the world into one camera run. The handler finds the single
 * camera, derives its logical viewport from the target window, sets the background colour,
 * collects one optional command per type and passes them on with references to the camera's
 * components and the document. A result of true is turned into an action that saves the page
 * location. The viewport is settled before the commands are taken, so a call without one leaves
 * them untouched.
 */
#include "input/camera_handler.hpp"

#include "document/location_history_plugin.hpp"
#include "input/camera_actions.hpp"
#include "qx_base/panic.hpp"
#include "qx_engine/query.hpp"
#include "qx_shell/window/window.hpp"
#include "ui/camera_effects.hpp"
#include "utils/action.hpp"

#include <optional>

namespace qx::core::input {
namespace {

template <class T>
std::optional<T> take(engine::World& world) {
    // Each command type has its own Action resource; an empty result makes the run skip that
    // command.
    return world.resource_mut<utils::Action<T>>().take();
}

// The camera's target: its window's resolution, none once the window has closed (the frames
// that run while the program shuts down).
std::optional<shell::WindowResolution> target_of(engine::World& world, const render::Camera& camera) {
    using Kind = render::RenderTarget::Kind;
    QX_ASSERT(camera.target.kind != Kind::Texture, "the main camera has no window to read its size from");
    engine::Query<engine::Entity, const shell::Window&, engine::With<shell::PrimaryWindow>> primary(world);
    engine::Query<engine::Entity, const shell::Window&> any(world);
    // A window target names its entity, while the remaining kinds use the primary window.
    auto row = camera.target.kind == Kind::Window ? any.get(camera.target.window) : primary.single();
    if (!row) return std::nullopt;
    return std::get<1>(*row).resolution;
}

}  // namespace

std::optional<LogicalViewport> camera_logical_viewport(engine::World& world, const render::Camera& camera) {
    const std::optional<shell::WindowResolution> window = target_of(world, camera);
    if (!window) return std::nullopt;
    const shell::WindowResolution& target = *window;
    const float f = target.scale_factor;
    // A camera without a viewport of its own covers the whole window.
    const render::Viewport physical = camera.viewport.value_or(
        render::Viewport{.width = target.physical_width, .height = target.physical_height});
    // The run divides by the viewport's width and height, so an empty one must not get through.
    if (physical.width < 1 || physical.height < 1) return std::nullopt;
    return logical_viewport(physical, f);
}

void actions_handler(engine::World& world) {
    engine::Query<const render::Camera&> cameras(world);
    QX_ASSERT(cameras.count() == 1, "exactly one camera should exist, found {}", cameras.count());
    engine::Query<render::Camera&, render::OrthographicProjection&, render::Transform&, ui::VitrelCameraEffects&> rows(
        world);
    auto row = rows.single();
    // One camera is known to exist here, so an empty row means that it lacks one of the other
    // queried components.
    if (!row) QX_PANIC("The main camera should have an orthographic projection");
    auto& [camera, projection, transform, effects] = *row;

    const std::optional<LogicalViewport> viewport = camera_logical_viewport(world, camera);
    if (!viewport) return;

    const auto& settings = world.resource<settings::AppSettings>();
    const auto& bg = settings.background_color;
    // Channels from 0 to 255 become 0 to 1, and the colour is set on each run so that a changed
    // setting shows.
    camera.clear_color = {render::ClearColorConfig::Kind::Custom,
                          {bg.red / 255.0, bg.green / 255.0, bg.blue / 255.0, 1.0}};

    // The order here has no bearing on the result; run_camera_commands decides the order of
    // application.
    const CameraCommands commands{
        .toggle_dark_mode = take<ToggleDarkMode>(world),
        .screen_move = take<ScreenMoveCamera>(world),
        .screen_rotate = take<ScreenRotateCamera>(world),
        .screen_zoom = take<ScreenZoomCamera>(world),
        .move = take<MoveCamera>(world),
        .rotate = take<RotateCamera>(world),
        .zoom = take<ZoomCamera>(world),
        .set_rotation = take<SetCameraRotation>(world),
        .set_zoom = take<SetCameraZoom>(world),
        .center_horizontally = take<CenterHorizontally>(world),
        .center_vertically = take<CenterVertically>(world),
        .fit_link_target = take<FitLinkTarget>(world),
        .fit_page = take<FitPage>(world),
        .fill_page = take<FillPage>(world),
        .fit_rect = take<FitRect>(world),
    };
    auto& document = world.resource_mut<document::Document>();
    // The projection, transform and dark mode flag are passed by reference, so the run changes the
    // components in place.
    if (run_camera_commands(commands, document, settings, {projection, transform, effects.dark_mode}, *viewport)) {
        world.resource_mut<utils::Action<document::SavePageLocationInHistory>>().send({});
    }
}

}  // namespace qx::core::input
