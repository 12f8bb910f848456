#pragma once
// The input plugin: the input events and the button sets they keep up to date in PreUpdate.
//
//   Res<ButtonInput<KeyCode>>      keys held / pressed / released this frame
//   Res<ButtonInput<MouseButton>>  mouse buttons likewise
//   Res<CursorPosition>            last cursor position in the focused window, if any
// A window that loses focus releases every held key and button (they show as just released).

#include "input/button_input.hpp"
#include "input/input_events.hpp"
#include "plugin.hpp"
#include "system_param.hpp"

#include <optional>

namespace qx::engine {

struct CursorPosition {
    std::optional<Entity> window;  // the window the cursor is in
    float x = 0;                   // physical pixels
    float y = 0;
};

struct InputSystems {};  // system set in PreUpdate: the button sets are up to date after it

struct InputPlugin final : Plugin {
    void build(App& app) override;
};

void keyboard_input_system(ResMut<ButtonInput<KeyCode>> keys, EventReader<KeyboardInput> events,
                           EventReader<WindowFocused> focus);
void mouse_button_input_system(ResMut<ButtonInput<MouseButton>> buttons, EventReader<MouseButtonInput> events,
                               EventReader<WindowFocused> focus);
void cursor_position_system(ResMut<CursorPosition> cursor, EventReader<CursorMoved> moved,
                            EventReader<CursorLeft> left);

}  // namespace qx::engine
