#include "input/keybinding_plugin.hpp"

#include "app/vitrel_app_plugin.hpp"
#include "input/keybinding_systems.hpp"
#include "qx_engine/app.hpp"
#include "ui/ui_plugin.hpp"

namespace qx::core::input {

// The UI bindings toggle panels in the `ui` run of the same frame; the global bindings read what
// the GUI took in that run.
void KeybindingPlugin::build(engine::App& app) {
    app.add_systems(app::UiSchedule{}, engine::system(handle_ui_keybindings).before_set<ui::UiSystems>());
    app.add_systems(app::UiSchedule{}, engine::system(handle_global_keybindings).after_set<ui::UiSystems>());
}

}  // namespace qx::core::input
