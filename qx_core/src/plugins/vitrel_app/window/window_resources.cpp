/*
 * Turns the redraw requests gathered since its last run into the window's update mode, then clears
 * them, so a system that needs frames to keep coming must ask again each frame.
 */
#include "plugins/vitrel_app/window/window_resources.hpp"

#include <chrono>

namespace qx::core::vitrel_app::window {

engine::UpdateMode update_mode_for(const UpdateModeManager& requests) {
    // The continuous request wins when both are set.
    if (requests.continuous) return engine::UpdateMode::continuous();
    // Without a request the wait is the longest that milliseconds can hold, in effect no timeout.
    const auto wait = requests.short_wait ? std::chrono::milliseconds(100) : std::chrono::milliseconds::max();
    return engine::UpdateMode::reactive_low_power(wait);
}

void set_window_update_mode(engine::Query<engine::Window&, engine::With<engine::PrimaryWindow>> windows,
                            engine::ResMut<engine::WindowUpdateSettings> settings,
                            engine::ResMut<UpdateModeManager> requests) {
    if (auto row = windows.single()) {
        auto& [window] = *row;
        window.present_mode = requests->continuous ? engine::PresentMode::AutoVsync : engine::PresentMode::AutoNoVsync;
    }
    // Worked out before the flags are cleared, and applied even when there is no single primary
    // window.
    const engine::UpdateMode mode = update_mode_for(*requests);
    settings->focused_mode = mode;
    settings->unfocused_mode = mode;
    requests->continuous = false;
    requests->short_wait = false;
}

}  // namespace qx::core::vitrel_app::window
