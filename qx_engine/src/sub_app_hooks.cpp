/*
 * Runs the hooks stored in the world after each update and at exit; without the resource both hook
 * steps do nothing.
 */
#include "qx_engine/sub_app_hooks.hpp"

#include "qx_engine/app.hpp"

namespace qx::engine {

void update_with_sub_apps(App& app) {
    app.update();
    if (auto* hooks = app.world().get_resource_mut<SubAppHooks>()) {
        for (std::size_t i = 0; i < hooks->after_update.size(); ++i) hooks->after_update[i](app.world());
    }
}

void run_exit_hooks(App& app) {
    auto* hooks = app.world().get_resource_mut<SubAppHooks>();
    if (!hooks) return;
    // Taken out first, so a second call finds none left; they run in reverse of their stored
    // order.
    auto exit = std::move(hooks->on_exit);
    hooks->on_exit.clear();
    for (auto it = exit.rbegin(); it != exit.rend(); ++it) (*it)(app.world());
}

}  // namespace qx::engine
