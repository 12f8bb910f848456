#include "input/keybinding_plugin.hpp"

#include "app/vitrel_app_plugin.hpp"
#include "input/keybinding_matching.hpp"
#include "ui/ui_plugin.hpp"

namespace qx::core::input {

void handle_global_keybindings(engine::Res<settings::AppSettings> settings,
                               std::optional<engine::Res<ui::GuiInputMask>> mask,
                               engine::Res<shell::ButtonInput<shell::KeyCode>> keys,
                               engine::Res<shell::ButtonInput<shell::MouseButton>> mouse,
                               engine::ResMut<utils::Action<app::ToggleFullscreen>> toggle_fullscreen) {
    auto fires = [&](const settings::Keybinding& binding) {
        if (mask && keybinding_masked(**mask, binding)) return false;
        return keybinding_modifiers_match(binding, *keys) && keybinding_just_pressed(binding, *keys, *mouse);
    };
    if (fires(settings->kb_toggle_fullscreen)) toggle_fullscreen->send({});
}

// The global bindings read what the GUI took in this frame's `ui`.
void KeybindingPlugin::build(engine::App& app) {
    app.add_systems(app::UiSchedule{}, engine::system(handle_global_keybindings).after_set<ui::UiSystems>());
}

}  // namespace qx::core::input
