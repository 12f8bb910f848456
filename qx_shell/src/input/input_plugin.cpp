/*
 * Folds the frame's input events into state that other systems can poll: the held keys, the held
 * mouse buttons and the cursor's place. The plugin registers the events and resources and puts the
 * three systems in PreUpdate, so anything ordered after InputSystems sees the current frame's
 * input. Each system reads its own events and writes one resource.
 */
#include "qx_shell/input/input_plugin.hpp"

#include "qx_engine/app.hpp"

namespace qx::shell {

void keyboard_input_system(engine::ResMut<ButtonInput<KeyCode>> keys, engine::EventReader<KeyboardInput> events,
                           engine::EventReader<WindowFocused> focus) {
    // Cleared before reading, so the press and release marks of the last frame do not mix with
    // this one's.
    keys->clear();
    for (const KeyboardInput& event : events.read()) {
        if (event.state == ButtonState::Pressed) {
            keys->press(event.key_code);
        } else {
            keys->release(event.key_code);
        }
    }
    // Read after the key events, so a key pressed in the same frame as the focus loss ends up
    // released too. Its key-up may go to another window and never arrive here.
    for (const WindowFocused& event : focus.read()) {
        if (!event.focused) keys->release_all();
    }
}

void mouse_button_input_system(engine::ResMut<ButtonInput<MouseButton>> buttons, engine::EventReader<MouseButtonInput> events,
                               engine::EventReader<WindowFocused> focus) {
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

void cursor_position_system(engine::ResMut<CursorPosition> cursor, engine::EventReader<CursorMoved> moved,
                            engine::EventReader<CursorLeft> left) {
    for (const CursorMoved& event : moved.read()) *cursor = {event.window, event.x, event.y};
    // A leave only counts for the window the cursor is still recorded in. Going from A to B in one
    // frame stores B first, and the leave from A then changes nothing.
    for (const CursorLeft& event : left.read()) {
        if (cursor.read().window == event.window) cursor->window.reset();
    }
}

void InputPlugin::build(engine::App& app) {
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
        .add_systems(engine::PreUpdate{}, engine::systems(keyboard_input_system, mouse_button_input_system,
                                          cursor_position_system)
                                      .in_set<InputSystems>());
}

}  // namespace qx::shell
