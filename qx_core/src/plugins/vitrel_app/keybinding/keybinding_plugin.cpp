/*
 * Runs in the UI schedule and sends the fullscreen command when its configured binding fires,
 * using the matching helpers for each of the three conditions.
 */
#include "plugins/vitrel_app/keybinding/keybinding_plugin.hpp"

#include "plugins/vitrel_app/keybinding/keybinding_matching.hpp"
#include "plugins/vitrel_app/vitrel_app_plugin.hpp"

namespace qx::core::vitrel_app::keybinding {

void handle_global_keybindings(engine::Res<settings::AppSettings> settings,
                               std::optional<engine::Res<ui::GuiInputMask>> mask,
                               engine::Res<engine::ButtonInput<engine::KeyCode>> keys,
                               engine::Res<engine::ButtonInput<engine::MouseButton>> mouse,
                               engine::ResMut<utils::Action<window::ToggleFullscreen>> toggle_fullscreen) {
    auto fires = [&](const settings::Keybinding& binding) {
        // Without a mask resource nothing counts as taken by the GUI. With one, a masked binding
        // stops here, before the modifiers or the button are looked at.
        if (mask && keybinding_masked(**mask, binding)) return false;
        return keybinding_modifiers_match(binding, *keys) && keybinding_just_pressed(binding, *keys, *mouse);
    };
    if (fires(settings->kb_toggle_fullscreen)) toggle_fullscreen->send({});
}

void KeybindingPlugin::build(engine::App& app) { app.add_systems(UiSchedule{}, handle_global_keybindings); }

}  // namespace qx::core::vitrel_app::keybinding
