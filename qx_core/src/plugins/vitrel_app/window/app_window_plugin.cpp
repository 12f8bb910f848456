/*
 * Creates the hidden primary window, gives it the data the window systems work on and schedules
 * those systems. Decorations are measured and the window is shown in First, fullscreen is switched
 * in HandleActions, and PostUpdate handles closing and the redraw mode, so a close already sees a
 * toggle made in the same frame.
 */
#include "plugins/vitrel_app/window/app_window_plugin.hpp"

#include "plugins/vitrel_app/vitrel_app_plugin.hpp"
#include "plugins/vitrel_app/window/fullscreen.hpp"
#include "plugins/vitrel_app/window/window_placement.hpp"

#include "query.hpp"
#include "window/window_plugin.hpp"

namespace qx::core::vitrel_app::window {

engine::Window primary_window_settings() {
    engine::Window window;
    window.title = "Nimbrel";
    window.resolution = {1280, 720, 1.0f};
    window.resize_constraints = {MIN_WINDOW_WIDTH, MIN_WINDOW_HEIGHT, engine::WindowResizeConstraints::INFINITY_SIZE,
                                 engine::WindowResizeConstraints::INFINITY_SIZE};
    // Only the starting value: set_window_update_mode chooses it anew in PostUpdate.
    window.present_mode = engine::PresentMode::AutoNoVsync;
    window.desired_maximum_frame_latency = 1;
    window.visible = false;
    return window;
}

void AppWindowPlugin::build(engine::App& app) {
    // Added first, because the query below needs the primary window's entity to exist.
    app.add_plugins(engine::WindowPlugin(primary_window_settings(), engine::ExitCondition::OnAllClosed, true));
    // The shell keeps the normal rectangle of windows that carry a placement.
    std::vector<engine::Entity> primary;
    for (auto [entity] : engine::Query<engine::Entity, engine::With<engine::PrimaryWindow>>(app.world())) {
        // Entities are gathered first, since inserting a component can move them in storage while
        // the query is still walking it.
        primary.push_back(entity);
    }
    for (engine::Entity entity : primary) app.world().insert(entity, engine::WindowPlacement{});

    app.insert_resource(UpdateModeManager{}).insert_resource(PrimaryWindowReady{}).init_resource<FrameExtents>();
    utils::init_action<ToggleFullscreen>(app);
    app.add_systems(engine::Startup{}, restore_window_state)
        // The frame's decoration widths are taken while the window is shown normal, before it is
        // maximized on the fourth frame.
        .add_systems(engine::First{}, engine::chain(track_frame_extents, show_primary_window_after_first_frame_rendered))
        .add_systems(HandleActions{}, handle_fullscreen)
        .add_systems(engine::PostUpdate{}, engine::systems(handle_primary_window_closing, set_window_update_mode));
}

}  // namespace qx::core::vitrel_app::window
