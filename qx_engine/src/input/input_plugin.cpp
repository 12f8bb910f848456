/*
 * Folds the window shell's events into resources that hold the current button and cursor state.
 * InputPlugin::build registers the events and resources and runs the three systems in PreUpdate,
 * inside the InputSystems set.
 */
#include "input/input_plugin.hpp"

#include "app.hpp"

namespace qx::engine {

void keyboard_input_system(ResMut<ButtonInput<KeyCode>> keys, EventReader<KeyboardInput> events,
                           EventReader<WindowFocused> focus) {
    // Has to come before the events are applied, or the changes of this frame would be wiped along
    // with those of the last.
    keys->clear();
    for (const KeyboardInput& event : events.read()) {
        if (event.state == ButtonState::Pressed) {
            keys->press(event.key_code);
        } else {
            keys->release(event.key_code);
        }
    }
    // Key and focus events come from separate readers, so their order relative to each other is
    // lost. Handling focus last means a key pressed in the same batch as a focus loss ends up
    // released.
    for (const WindowFocused& event : focus.read()) {
        if (!event.focused) keys->release_all();
    }
}

void mouse_button_input_system(ResMut<ButtonInput<MouseButton>> buttons, EventReader<MouseButtonInput> events,
                               EventReader<WindowFocused> focus) {
    buttons->clear();
    for (const MouseButtonInput& event : events.read()) {
        if (event.state == ButtonState::Pressed) {
            buttons->press(event.button);
        } else {
            buttons->release(event.button);
        }
    }
    for (const WindowFocused& event : focus.read()) {
        if (!event.focused) buttons->release_all();
    }
}

void cursor_position_system(ResMut<CursorPosition> cursor, EventReader<CursorMoved> moved,
                            EventReader<CursorLeft> left) {
    for (const CursorMoved& event : moved.read()) *cursor = {event.window, event.x, event.y};
    // Moves are applied first, so when the cursor goes from window A to B, the window is already B
    // and the leave event of A does not reset it.
    for (const CursorLeft& event : left.read()) {
        if (cursor.read().window == event.window) cursor->window.reset();
    }
}

void InputPlugin::build(App& app) {
    app.add_event<KeyboardInput>()
        .add_event<MouseButtonInput>()
        .add_event<CursorMoved>()
        .add_event<CursorLeft>()
        .add_event<MouseWheel>()
        .add_event<TextInput>()
        .add_event<FileDragAndDrop>()
        .add_event<WindowFocused>()
        .init_resource<ButtonInput<KeyCode>>()
        .init_resource<ButtonInput<MouseButton>>()
        .init_resource<CursorPosition>()
        .add_systems(PreUpdate{}, systems(keyboard_input_system, mouse_button_input_system,
                                          cursor_position_system)
                                      .in_set<InputSystems>());
}

}  // namespace qx::engine
