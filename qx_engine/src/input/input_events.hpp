#pragma once
// Input events as the window shell sends them, one per platform event, in arrival order.

#include "input/key_code.hpp"
#include "input/mouse_button.hpp"
#include "world.hpp"

#include <string>

namespace qx::engine {

enum class ButtonState : std::uint8_t { Pressed, Released };

struct KeyboardInput {
    KeyCode key_code = KeyCode::Unidentified;
    NativeKeyCode native;  // for an unidentified key
    ButtonState state = ButtonState::Pressed;
    bool repeat = false;  // a key held down repeating
    Entity window;
};

struct MouseButtonInput {
    MouseButton button;
    ButtonState state = ButtonState::Pressed;
    Entity window;
};

// The cursor's position in physical pixels from the window's top-left corner.
struct CursorMoved {
    Entity window;
    float x = 0;
    float y = 0;
};

struct CursorLeft {
    Entity window;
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
    Entity window;
};

struct TextInput {  // text typed, UTF-8 (after the keyboard layout and input method)
    std::string text;
    Entity window;
};

struct FileDragAndDrop {  // a file dropped on a window
    std::string path;
    Entity window;
};

struct WindowFocused {
    Entity window;
    bool focused = false;
};

}  // namespace qx::engine
