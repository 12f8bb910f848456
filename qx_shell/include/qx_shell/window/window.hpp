#pragma once
// The window record and its companions. A window is an entity with a `Window`; the window shell
// creates the native window for it and applies later changes of the record to the native window,
// field by field, only where a field really changed.
//
//   Window                 what the program wants the window to be (title, size, mode, ...)
//   PrimaryWindow          marker of the program's main window
//   ClosingWindow          marker: a close was requested; the entity goes away one frame later
//   WindowPlacement        the restored (normal) rectangle and the maximized/minimized state,
//                          tracked from the platform's window events
//   RawWindowHandle        the kind of native window and its platform id (plain data)
//   Monitor                one per display, with its bounds, in the platform's order

#include "qx_engine/world.hpp"

#include <cstdint>
#include <optional>
#include <string>

namespace qx::shell {

enum class PresentMode : std::uint8_t {
    AutoVsync,    // Fifo
    AutoNoVsync,  // Immediate, else Mailbox, else Fifo
    Fifo,
    Immediate,
    Mailbox,
};

enum class WindowMode : std::uint8_t {
    Windowed,
    BorderlessFullscreen,  // on the display the window is on
    Fullscreen,            // exclusive, at the display's current mode
};

struct WindowResolution {
    std::uint32_t physical_width = 1280;
    std::uint32_t physical_height = 720;
    float scale_factor = 1.0f;  // physical pixels per logical pixel
    friend bool operator==(const WindowResolution&, const WindowResolution&) = default;
};

struct WindowResizeConstraints {
    float min_width = 180;
    float min_height = 120;
    float max_width = INFINITY_SIZE;
    float max_height = INFINITY_SIZE;
    static constexpr float INFINITY_SIZE = 1e30f;
    friend bool operator==(const WindowResizeConstraints&, const WindowResizeConstraints&) = default;
};

struct WindowPosition {  // top-left corner of the client area, physical pixels
    std::int32_t x = 0;
    std::int32_t y = 0;
    friend bool operator==(const WindowPosition&, const WindowPosition&) = default;
};

struct Window {
    std::string title = "App";
    WindowResolution resolution{};
    WindowResizeConstraints resize_constraints{};
    std::optional<WindowPosition> position{};  // empty: the platform chooses
    PresentMode present_mode = PresentMode::AutoVsync;
    std::uint32_t desired_maximum_frame_latency = 2;
    bool visible = true;
    bool resizable = true;
    bool decorations = true;
    bool focused = true;     // written by the shell from focus events
    bool maximized = false;  // applied like the rest; also written from the platform's events
    WindowMode mode = WindowMode::Windowed;

    [[nodiscard]] std::uint32_t physical_width() const { return resolution.physical_width; }
    [[nodiscard]] std::uint32_t physical_height() const { return resolution.physical_height; }
    [[nodiscard]] float scale_factor() const { return resolution.scale_factor; }
    friend bool operator==(const Window&, const Window&) = default;
};

struct PrimaryWindow {};
struct ClosingWindow {};

struct WindowPlacement {
    std::int32_t x = 0;  // restored rectangle: neither maximized, minimized nor fullscreen
    std::int32_t y = 0;
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    bool maximized = false;
    bool minimized = false;
    friend bool operator==(const WindowPlacement&, const WindowPlacement&) = default;
};

struct RawWindowHandle {
    enum class Kind : std::uint8_t { Unknown, X11, Wayland, Win32, Cocoa };
    Kind kind = Kind::Unknown;
    std::uint64_t window = 0;  // X11 window id, HWND, ... as a number
};

struct Monitor {
    std::string name;
    std::uint32_t index = 0;  // the platform's display index: the stored order
    std::int32_t x = 0;       // bounds in physical pixels
    std::int32_t y = 0;
    std::uint32_t width = 0;
    std::uint32_t height = 0;
};

// Events of the window shell.
struct WindowCreated {
    engine::Entity window;
};
struct WindowCloseRequested {
    engine::Entity window;
};
struct WindowClosed {  // the window entity is gone
    engine::Entity window;
};
struct WindowResized {
    engine::Entity window;
    std::uint32_t width = 0;  // physical pixels
    std::uint32_t height = 0;
};
struct RequestRedraw {};  // a system wants one more frame soon

}  // namespace qx::shell
