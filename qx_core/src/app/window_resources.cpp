/*
 * Turns the per-frame requests for more frames into the event loop's waiting mode. A request
 * counts for one frame, so a system that needs continuous frames has to set it again in each of
 * them.
 */
#include "app/window_resources.hpp"

#include <chrono>

namespace qx::core::app {

shell::UpdateMode update_mode_for(const UpdateModeManager& requests) {
    if (requests.continuous) return shell::UpdateMode::continuous();
    const auto wait = requests.short_wait ? std::chrono::milliseconds(100) : std::chrono::milliseconds::max();
    return shell::UpdateMode::reactive_low_power(wait);
}

void set_window_update_mode(engine::Query<shell::Window&, engine::With<shell::PrimaryWindow>> windows,
                            engine::ResMut<shell::WindowUpdateSettings> settings,
                            engine::ResMut<UpdateModeManager> requests) {
    if (auto row = windows.single()) {
        auto& [window] = *row;
        window.present_mode = requests->continuous ? shell::PresentMode::AutoVsync : shell::PresentMode::AutoNoVsync;
    }
    const shell::UpdateMode mode = update_mode_for(*requests);
    settings->focused_mode = mode;
    settings->unfocused_mode = mode;
    // Cleared after the mode is derived from them, and also when no single primary window was
    // found, so an old request cannot keep the loop awake.
    requests->continuous = false;
    requests->short_wait = false;
}

}  // namespace qx::core::app
