#pragma once
// Input events as the window shell sends them, one per platform event, in arrival order.

#include "qx_engine/world.hpp"
#include "qx_shell/input/key_code.hpp"
#include "qx_shell/input/mouse_button.hpp"

#include <string>

namespace qx::shell {

enum class ButtonState : std::uint8_t { Pressed, Released };

struct KeyboardInput {
    KeyCode key_code = KeyCode::Unidentified;
    NativeKeyCode native;  // for an unidentified key
    ButtonState state = ButtonState::Pressed;
    bool repeat = false;  // a key held down repeating
    engine::Entity window;
};

struct MouseButtonInput {
    MouseButton button;
    ButtonState state = ButtonState::Pressed;
    engine::Entity window;
};

// The cursor's position in physical pixels from the window's top-left corner.
struct CursorMoved {
    engine::Entity window;
    float x = 0;
    float y = 0;
};

struct CursorLeft {
    engine::Entity window;
};

enum class MouseScrollUnit : std::uint8_t {
    Line,   // wheel notches
    Pixel,  // precise scrolling (touchpads), in pixels
};

// Positive y scrolls up (away from the user), positive x to the right.
struct MouseWheel {
    MouseScrollUnit unit = MouseScrollUnit::Line;
    float x = 0;
    float y = 0;
    engine::Entity window;
};

struct TextInput {  // text typed, UTF-8 (after the keyboard layout and input method)
    std::string text;
    engine::Entity window;
};

struct FileDragAndDrop {  // a file dropped on a window
    std::string path;
    engine::Entity window;
};

struct WindowFocused {
    engine::Entity window;
    bool focused = false;
};

}  // namespace qx::shell
