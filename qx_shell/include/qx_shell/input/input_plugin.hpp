#pragma once
// The input plugin: the input events and the button sets they keep up to date in PreUpdate.
//
//   Res<ButtonInput<KeyCode>>      keys held / pressed / with a press event / released this frame
//                                  (the system's key repeats are press events of a held key)
//   Res<ButtonInput<MouseButton>>  mouse buttons likewise
//   Res<CursorPosition>            last cursor position in the focused window, if any
// A window that loses focus releases every held key and button (they show as just released).

#include "qx_engine/plugin.hpp"
#include "qx_engine/system_param.hpp"
#include "qx_shell/input/button_input.hpp"
#include "qx_shell/input/input_events.hpp"

#include <optional>

namespace qx::shell {

struct CursorPosition {
    std::optional<engine::Entity> window;  // the window the cursor is in
    float x = 0;                   // physical pixels
    float y = 0;
};

struct InputSystems {};  // system set in PreUpdate: the button sets are up to date after it

struct InputPlugin final : engine::Plugin {
    void build(engine::App& app) override;
};

void keyboard_input_system(engine::ResMut<ButtonInput<KeyCode>> keys, engine::EventReader<KeyboardInput> events,
                           engine::EventReader<WindowFocused> focus);
void mouse_button_input_system(engine::ResMut<ButtonInput<MouseButton>> buttons, engine::EventReader<MouseButtonInput> events,
                               engine::EventReader<WindowFocused> focus);
void cursor_position_system(engine::ResMut<CursorPosition> cursor, engine::EventReader<CursorMoved> moved,
                            engine::EventReader<CursorLeft> left);

}  // namespace qx::shell
