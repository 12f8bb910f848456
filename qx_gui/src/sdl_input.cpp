/*
 * Turns SDL events into a small set of input events and replays them into ImGui.
 * translate_sdl_event() gives an empty list for events it does not handle, and up to five entries
 * for a key: four modifiers, then the key itself. feed_input() passes entries on in order, so
 * lists from several SDL events have to be joined in the order they arrived. No state is kept
 * between calls, and pointer positions pass through unscaled.
 */
#include "qx_gui/sdl_input.hpp"

#include <cfloat>
#include <utility>

namespace qx::gui {
namespace {

// Holds the keys that the range checks in imgui_key_from_sdl() do not cover, searched from the
// start. These are SDL keycodes, not scancodes, so the match follows the user's keyboard layout.
constexpr std::pair<SDL_Keycode, ImGuiKey> KEYS[] = {
    {SDLK_TAB, ImGuiKey_Tab},
    {SDLK_LEFT, ImGuiKey_LeftArrow},
    {SDLK_RIGHT, ImGuiKey_RightArrow},
    {SDLK_UP, ImGuiKey_UpArrow},
    {SDLK_DOWN, ImGuiKey_DownArrow},
    {SDLK_PAGEUP, ImGuiKey_PageUp},
    {SDLK_PAGEDOWN, ImGuiKey_PageDown},
    {SDLK_HOME, ImGuiKey_Home},
    {SDLK_END, ImGuiKey_End},
    {SDLK_INSERT, ImGuiKey_Insert},
    {SDLK_DELETE, ImGuiKey_Delete},
    {SDLK_BACKSPACE, ImGuiKey_Backspace},
    {SDLK_SPACE, ImGuiKey_Space},
    {SDLK_RETURN, ImGuiKey_Enter},
    {SDLK_ESCAPE, ImGuiKey_Escape},
    {SDLK_QUOTE, ImGuiKey_Apostrophe},
    {SDLK_COMMA, ImGuiKey_Comma},
    {SDLK_MINUS, ImGuiKey_Minus},
    {SDLK_PERIOD, ImGuiKey_Period},
    {SDLK_SLASH, ImGuiKey_Slash},
    {SDLK_SEMICOLON, ImGuiKey_Semicolon},
    {SDLK_EQUALS, ImGuiKey_Equal},
    {SDLK_LEFTBRACKET, ImGuiKey_LeftBracket},
    {SDLK_BACKSLASH, ImGuiKey_Backslash},
    {SDLK_RIGHTBRACKET, ImGuiKey_RightBracket},
    {SDLK_BACKQUOTE, ImGuiKey_GraveAccent},
    {SDLK_CAPSLOCK, ImGuiKey_CapsLock},
    {SDLK_SCROLLLOCK, ImGuiKey_ScrollLock},
    {SDLK_NUMLOCKCLEAR, ImGuiKey_NumLock},
    {SDLK_PRINTSCREEN, ImGuiKey_PrintScreen},
    {SDLK_PAUSE, ImGuiKey_Pause},
    {SDLK_KP_0, ImGuiKey_Keypad0},
    {SDLK_KP_1, ImGuiKey_Keypad1},
    {SDLK_KP_2, ImGuiKey_Keypad2},
    {SDLK_KP_3, ImGuiKey_Keypad3},
    {SDLK_KP_4, ImGuiKey_Keypad4},
    {SDLK_KP_5, ImGuiKey_Keypad5},
    {SDLK_KP_6, ImGuiKey_Keypad6},
    {SDLK_KP_7, ImGuiKey_Keypad7},
    {SDLK_KP_8, ImGuiKey_Keypad8},
    {SDLK_KP_9, ImGuiKey_Keypad9},
    {SDLK_KP_PERIOD, ImGuiKey_KeypadDecimal},
    {SDLK_KP_DIVIDE, ImGuiKey_KeypadDivide},
    {SDLK_KP_MULTIPLY, ImGuiKey_KeypadMultiply},
    {SDLK_KP_MINUS, ImGuiKey_KeypadSubtract},
    {SDLK_KP_PLUS, ImGuiKey_KeypadAdd},
    {SDLK_KP_ENTER, ImGuiKey_KeypadEnter},
    {SDLK_KP_EQUALS, ImGuiKey_KeypadEqual},
    {SDLK_LCTRL, ImGuiKey_LeftCtrl},
    {SDLK_LSHIFT, ImGuiKey_LeftShift},
    {SDLK_LALT, ImGuiKey_LeftAlt},
    {SDLK_LGUI, ImGuiKey_LeftSuper},
    {SDLK_RCTRL, ImGuiKey_RightCtrl},
    {SDLK_RSHIFT, ImGuiKey_RightShift},
    {SDLK_RALT, ImGuiKey_RightAlt},
    {SDLK_RGUI, ImGuiKey_RightSuper},
    {SDLK_APPLICATION, ImGuiKey_Menu},
    {SDLK_AC_BACK, ImGuiKey_AppBack},
    {SDLK_AC_FORWARD, ImGuiKey_AppForward},
};

// The toolkit's mouse buttons: left, right, middle, back, forward.
ImGuiMouseButton imgui_button_from_sdl(Uint8 button) {
    // Anything but the five known buttons gives -1, which the caller drops. ImGui has no named
    // constants for the last two, hence the plain 3 and 4.
    switch (button) {
        case SDL_BUTTON_LEFT: return ImGuiMouseButton_Left;
        case SDL_BUTTON_RIGHT: return ImGuiMouseButton_Right;
        case SDL_BUTTON_MIDDLE: return ImGuiMouseButton_Middle;
        case SDL_BUTTON_X1: return 3;
        case SDL_BUTTON_X2: return 4;
        default: return -1;
    }
}

void add_modifiers(std::vector<GuiInputEvent>& out, Uint16 mod) {
    // All four modifiers are sent each time, pressed or not. One released while another window had
    // the focus is thus corrected by the next key event. Each mask covers the left and right key
    // together.
    out.emplace_back(KeyChanged{ImGuiMod_Ctrl, (mod & KMOD_CTRL) != 0});
    out.emplace_back(KeyChanged{ImGuiMod_Shift, (mod & KMOD_SHIFT) != 0});
    out.emplace_back(KeyChanged{ImGuiMod_Alt, (mod & KMOD_ALT) != 0});
    out.emplace_back(KeyChanged{ImGuiMod_Super, (mod & KMOD_GUI) != 0});
}

}  // namespace

ImGuiKey imgui_key_from_sdl(SDL_Keycode key) {
    // Letters are consecutive in both enumerations, so the offset carries over: SDLK_c is 2 past
    // SDLK_a and gives ImGuiKey_C. Digits and function keys work the same way.
    if (key >= SDLK_a && key <= SDLK_z) {
        return static_cast<ImGuiKey>(ImGuiKey_A + (key - SDLK_a));
    }
    if (key >= SDLK_0 && key <= SDLK_9) {
        return static_cast<ImGuiKey>(ImGuiKey_0 + (key - SDLK_0));
    }
    if (key >= SDLK_F1 && key <= SDLK_F12) {
        return static_cast<ImGuiKey>(ImGuiKey_F1 + (key - SDLK_F1));
    }
    // A separate range, because SDL's code for F13 does not follow directly after F12.
    if (key >= SDLK_F13 && key <= SDLK_F24) {
        return static_cast<ImGuiKey>(ImGuiKey_F13 + (key - SDLK_F13));
    }
    for (auto [sdl, imgui] : KEYS) {
        if (sdl == key) {
            return imgui;
        }
    }
    return ImGuiKey_None;
}

std::vector<GuiInputEvent> translate_sdl_event(const SDL_Event& event) {
    std::vector<GuiInputEvent> out;
    switch (event.type) {
        case SDL_MOUSEMOTION:
            out.emplace_back(PointerMoved{static_cast<float>(event.motion.x),
                                          static_cast<float>(event.motion.y)});
            break;
        case SDL_MOUSEBUTTONDOWN:
        case SDL_MOUSEBUTTONUP:
            if (ImGuiMouseButton button = imgui_button_from_sdl(event.button.button); button >= 0) {
                out.emplace_back(PointerButton{button, event.type == SDL_MOUSEBUTTONDOWN});
            }
            break;
        case SDL_MOUSEWHEEL: {
            // Flipped devices report both axes with the opposite sign, and this factor undoes it.
            const float flip = event.wheel.direction == SDL_MOUSEWHEEL_FLIPPED ? -1.0F : 1.0F;
            // The horizontal axis is negated because SDL counts right as positive while ImGui
            // scrolls left for positive values. A normal preciseX of 1.5 becomes -1.5, and a
            // flipped one stays 1.5.
            out.emplace_back(
                WheelScrolled{-event.wheel.preciseX * flip, event.wheel.preciseY * flip});
            break;
        }
        case SDL_KEYDOWN:
        case SDL_KEYUP:
            // Modifiers go in ahead of the key, so a shortcut such as Ctrl+C sees Ctrl already
            // down when C arrives.
            add_modifiers(out, event.key.keysym.mod);
            if (ImGuiKey key = imgui_key_from_sdl(event.key.keysym.sym); key != ImGuiKey_None) {
                out.emplace_back(KeyChanged{key, event.type == SDL_KEYDOWN});
            }
            break;
        case SDL_TEXTINPUT:
            // Characters come from this event and not from key presses, which leaves layouts, dead
            // keys and input methods to SDL.
            out.emplace_back(TextTyped{event.text.text});
            break;
        case SDL_WINDOWEVENT:
            // Leaving and focus changes are the two kinds of window event passed on; others give
            // an empty list.
            if (event.window.event == SDL_WINDOWEVENT_LEAVE) {
                out.emplace_back(PointerLeft{});
            } else if (event.window.event == SDL_WINDOWEVENT_FOCUS_GAINED ||
                       event.window.event == SDL_WINDOWEVENT_FOCUS_LOST) {
                out.emplace_back(
                    FocusChanged{event.window.event == SDL_WINDOWEVENT_FOCUS_GAINED});
            }
            break;
        default:
            break;
    }
    return out;
}

void feed_input(ImGuiIO& io, std::span<const GuiInputEvent> events) {
    // One overload for each kind of event. std::visit needs a match for every alternative, so a
    // new kind without an overload fails to compile.
    struct Feeder {
        ImGuiIO& io;
        void operator()(const PointerMoved& e) { io.AddMousePosEvent(e.x, e.y); }
        // ImGui takes -FLT_MAX as having no pointer position, which ends any hover.
        void operator()(const PointerLeft&) { io.AddMousePosEvent(-FLT_MAX, -FLT_MAX); }
        void operator()(const PointerButton& e) { io.AddMouseButtonEvent(e.button, e.down); }
        void operator()(const WheelScrolled& e) { io.AddMouseWheelEvent(e.x, e.y); }
        void operator()(const KeyChanged& e) { io.AddKeyEvent(e.key, e.down); }
        void operator()(const TextTyped& e) { io.AddInputCharactersUTF8(e.utf8.c_str()); }
        void operator()(const FocusChanged& e) { io.AddFocusEvent(e.focused); }
    };
    // These calls only queue the input; ImGui applies it in NewFrame, so feeding has to come
    // before that to count in the same frame.
    for (const GuiInputEvent& event : events) {
        std::visit(Feeder{io}, event);
    }
}

}  // namespace qx::gui
