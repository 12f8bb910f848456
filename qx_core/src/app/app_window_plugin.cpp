/*
 * Describes the primary window and registers the resources and systems that run it. The saved
 * state is restored at Startup, First measures the decorations and shows the window, HandleActions
 * switches fullscreen, and PostUpdate handles closing and the update mode.
 */
#include "app/app_window_plugin.hpp"

#include "app/fullscreen.hpp"
#include "app/vitrel_app_plugin.hpp"
#include "app/window_placement.hpp"
#include "qx_engine/query.hpp"
#include "qx_shell/window/window_plugin.hpp"

namespace qx::core::app {

shell::Window primary_window_settings() {
    shell::Window window;
    window.title = "Nimbrel";
    window.resolution = {1280, 720, 1.0f};
    window.resize_constraints = {MIN_WINDOW_WIDTH, MIN_WINDOW_HEIGHT, shell::WindowResizeConstraints::INFINITY_SIZE,
                                 shell::WindowResizeConstraints::INFINITY_SIZE};
    window.present_mode = shell::PresentMode::AutoNoVsync;
    window.desired_maximum_frame_latency = 1;
    // Stays hidden until show_primary_window_after_first_frame_rendered runs in First.
    window.visible = false;
    return window;
}

void AppWindowPlugin::build(engine::App& app) {
    app.add_plugins(shell::WindowPlugin(primary_window_settings(), shell::ExitCondition::OnAllClosed, true));
    // The shell keeps the normal rectangle of windows that carry a placement.
    std::vector<engine::Entity> primary;
    // The window plugin has to be added before this query looks for its window. Entities are
    // collected first so that nothing is inserted while the query is still walking the world.
    for (auto [entity] : engine::Query<engine::Entity, engine::With<shell::PrimaryWindow>>(app.world())) {
        primary.push_back(entity);
    }
    // The fullscreen and closing systems query for WindowPlacement; a primary window without it
    // would never match them.
    for (engine::Entity entity : primary) app.world().insert(entity, shell::WindowPlacement{});

    // FrameExtents starts at 0, 0 and holds that until track_frame_extents has measured the
    // window.
    app.insert_resource(UpdateModeManager{}).insert_resource(PrimaryWindowReady{}).init_resource<FrameExtents>();
    utils::init_action<ToggleFullscreen>(app);
    app.add_systems(engine::Startup{}, restore_window_state)
        // The frame's decoration widths are taken while the window is shown normal, before it is
        // maximized on the fourth frame.
        .add_systems(engine::First{}, engine::chain(track_frame_extents, show_primary_window_after_first_frame_rendered))
        .add_systems(HandleActions{}, handle_fullscreen)
        .add_systems(engine::PostUpdate{}, engine::systems(handle_primary_window_closing, set_window_update_mode));
}

}  // namespace qx::core::app
