#pragma once
// SDL2 events as GUI input. `translate_sdl_event` is a pure function over one event; `feed_input`
// hands the result to a GUI context's input queue.

#include <imgui.h>
#include <SDL.h>

#include <span>
#include <string>
#include <variant>
#include <vector>

namespace qx::gui {

struct PointerMoved {
    float x = 0;
    float y = 0;
    bool operator==(const PointerMoved&) const = default;
};
struct PointerLeft {
    bool operator==(const PointerLeft&) const = default;
};
struct PointerButton {
    ImGuiMouseButton button = 0;
    bool down = false;
    bool operator==(const PointerButton&) const = default;
};
// Wheel steps: positive y scrolls up, positive x scrolls left (the toolkit's convention).
struct WheelScrolled {
    float x = 0;
    float y = 0;
    bool operator==(const WheelScrolled&) const = default;
};
// A key or a modifier (ImGuiMod_Ctrl, ...) going down or up.
struct KeyChanged {
    ImGuiKey key = ImGuiKey_None;
    bool down = false;
    bool operator==(const KeyChanged&) const = default;
};
struct TextTyped {
    std::string utf8;
    bool operator==(const TextTyped&) const = default;
};
struct FocusChanged {
    bool focused = false;
    bool operator==(const FocusChanged&) const = default;
};
using GuiInputEvent = std::variant<PointerMoved, PointerLeft, PointerButton, WheelScrolled,
                                   KeyChanged, TextTyped, FocusChanged>;

// The toolkit's key for an SDL key code; ImGuiKey_None for keys it has no name for.
ImGuiKey imgui_key_from_sdl(SDL_Keycode key);

// What one SDL event means to the GUI (empty for events it ignores). A key event first restates
// the four modifiers from the event's modifier state, then the key itself.
std::vector<GuiInputEvent> translate_sdl_event(const SDL_Event& event);

// Queues the events on the current GUI context's input.
void feed_input(ImGuiIO& io, std::span<const GuiInputEvent> events);

}  // namespace qx::gui
