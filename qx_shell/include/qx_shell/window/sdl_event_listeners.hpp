#pragma once
// Main-thread resource of the window shell: functions that see every SDL event the event loop
// takes, in arrival order, before it becomes the framework's events. Parts that read the
// platform's input in their own terms (the GUI) listen here.

#include "qx_engine/world.hpp"

#include <functional>
#include <vector>

union SDL_Event;

namespace qx::shell {

struct SdlEventListeners {
    std::vector<std::function<void(engine::World& main_world, const SDL_Event& event)>> listeners;
};

}  // namespace qx::shell
