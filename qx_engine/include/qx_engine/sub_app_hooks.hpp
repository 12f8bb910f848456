#pragma once
// Work that an event-loop runner does around each update on behalf of other parts (the render
// sub-world's extraction) and once when the run ends. A main-thread resource.

#include "qx_engine/world.hpp"

#include <functional>
#include <vector>

namespace qx::engine {

class App;

struct SubAppHooks {
    std::vector<std::function<void(World& main_world)>> after_update;  // in registration order
    std::vector<std::function<void(World& main_world)>> on_exit;       // in reverse order
};

// One frame: the app's update, then every after-update hook.
void update_with_sub_apps(App& app);
// Runs the exit hooks once (later calls do nothing).
void run_exit_hooks(App& app);

}  // namespace qx::engine
