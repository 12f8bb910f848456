#pragma once
// The primary window's shared resources and the update-mode step of every frame.

#include "qx_engine/query.hpp"
#include "qx_engine/system_param.hpp"
#include "qx_shell/window/event_loop.hpp"
#include "qx_shell/window/window.hpp"
#include "settings/window_state.hpp"

namespace qx::core::app {

// The two per-frame requests for more frames; set by any system, cleared in PostUpdate.
struct UpdateModeManager {
    bool continuous = false;  // run the next frame at once
    bool short_wait = false;  // wake again at most 100 ms after this frame
};

// True from the frame after the window was first shown.
struct PrimaryWindowReady {
    bool ready = false;
};

// The primary window's last known normal rectangle and maximized flag.
struct LatestWindowState {
    settings::WindowState state;
};

// The event loop's mode for the requests of one frame: continuous wins over a short wait; with
// neither the loop sleeps until an event or a wake-up.
shell::UpdateMode update_mode_for(const UpdateModeManager& requests);

// PostUpdate: the requests become the loop's mode (focused or not) and the primary window's
// presentation mode (vsync only while continuous); then both requests are cleared.
void set_window_update_mode(engine::Query<shell::Window&, engine::With<shell::PrimaryWindow>> windows,
                            engine::ResMut<shell::WindowUpdateSettings> settings,
                            engine::ResMut<UpdateModeManager> requests);

}  // namespace qx::core::app
