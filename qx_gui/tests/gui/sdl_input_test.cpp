// SDL events as GUI input, and the SDL clipboard.
#include "qx_gui/clipboard.hpp"
#include "qx_gui/headless_gui.hpp"
#include "qx_gui/sdl_input.hpp"

#include <gtest/gtest.h>

#include <cstring>

namespace qx::gui {
namespace {

// Builds a key event from the three fields the tests vary. The modifier state is given separately
// from the key because SDL reports it that way: releasing right Shift is SDLK_RSHIFT with
// KMOD_NONE, as nothing is held any more.
SDL_Event key_event(Uint32 type, SDL_Keycode key, Uint16 mod) {
    SDL_Event e{};
    e.type = type;
    e.key.keysym.sym = key;
    e.key.keysym.mod = mod;
    return e;
}

// The modifier events expected with a key event: one for each of the four, released ones included.
// Their order is part of the expectation, because the lists are compared element by element.
std::vector<GuiInputEvent> modifiers(bool ctrl, bool shift, bool alt, bool super) {
    return {KeyChanged{ImGuiMod_Ctrl, ctrl}, KeyChanged{ImGuiMod_Shift, shift},
            KeyChanged{ImGuiMod_Alt, alt}, KeyChanged{ImGuiMod_Super, super}};
}

// Appends one event to its own copy of the list. Ctrl+C is thus expected as five events, the four
// modifiers first and then the C key, so that the modifiers are up to date when the key arrives.
std::vector<GuiInputEvent> then(std::vector<GuiInputEvent> first, GuiInputEvent next) {
    first.push_back(std::move(next));
    return first;
}

TEST(SdlInput, TranslatesEachKindOfEvent) {
    SDL_Event motion{};
    motion.type = SDL_MOUSEMOTION;
    motion.motion.x = 12;
    motion.motion.y = 34;

    SDL_Event right_down{};
    right_down.type = SDL_MOUSEBUTTONDOWN;
    right_down.button.button = SDL_BUTTON_RIGHT;
    SDL_Event back_up{};
    back_up.type = SDL_MOUSEBUTTONUP;
    back_up.button.button = SDL_BUTTON_X1;
    // Copied from the right button so that only the button number differs; an empty result then
    // comes from the number and not from the event type.
    SDL_Event tenth_button = right_down;
    tenth_button.button.button = 10;

    // Only the precise fields are given values, so the expected fractions such as 0.5 have to come
    // from them and not from the whole-step x and y.
    SDL_Event wheel{};
    wheel.type = SDL_MOUSEWHEEL;
    wheel.wheel.preciseX = 0.5F;
    wheel.wheel.preciseY = -2.0F;
    SDL_Event flipped_wheel = wheel;
    // Flipping negates both axes on top of the usual reversal of x: 0.5 becomes -0.5 and then 0.5
    // again, while -2 becomes 2.
    flipped_wheel.wheel.direction = SDL_MOUSEWHEEL_FLIPPED;

    SDL_Event text{};
    text.type = SDL_TEXTINPUT;
    // One code point above U+FFFF takes four bytes in UTF-8, which fits SDL's text array together
    // with the terminator.
    std::strcpy(text.text.text, "\U0001F600");

    SDL_Event leave{};
    leave.type = SDL_WINDOWEVENT;
    leave.window.event = SDL_WINDOWEVENT_LEAVE;
    // Copying the leave event keeps the SDL_WINDOWEVENT type, so these events differ only in their
    // window event code.
    SDL_Event focus_lost = leave;
    focus_lost.window.event = SDL_WINDOWEVENT_FOCUS_LOST;
    SDL_Event resized = leave;
    resized.window.event = SDL_WINDOWEVENT_RESIZED;

    struct Case {
        const char* what;
        SDL_Event event;
        std::vector<GuiInputEvent> expected;
    };
    // An empty expected list means the event produces no GUI input at all. Left and right modifier
    // keys count alike: KMOD_RALT with KMOD_LGUI is expected as plain Alt and Super.
    const Case cases[] = {
        {"pointer motion", motion, {PointerMoved{12, 34}}},
        {"right button down", right_down, {PointerButton{ImGuiMouseButton_Right, true}}},
        {"back button up", back_up, {PointerButton{3, false}}},
        {"buttons the toolkit lacks", tenth_button, {}},
        {"wheel: x reversed", wheel, {WheelScrolled{-0.5F, -2.0F}}},
        {"flipped wheel", flipped_wheel, {WheelScrolled{0.5F, 2.0F}}},
        {"Ctrl+C down", key_event(SDL_KEYDOWN, SDLK_c, KMOD_LCTRL),
         then(modifiers(true, false, false, false), KeyChanged{ImGuiKey_C, true})},
        {"right Shift up", key_event(SDL_KEYUP, SDLK_RSHIFT, KMOD_NONE),
         then(modifiers(false, false, false, false), KeyChanged{ImGuiKey_RightShift, false})},
        {"F13 with Alt and Super", key_event(SDL_KEYDOWN, SDLK_F13, KMOD_RALT | KMOD_LGUI),
         then(modifiers(false, false, true, true), KeyChanged{ImGuiKey_F13, true})},
        {"keypad Enter", key_event(SDL_KEYDOWN, SDLK_KP_ENTER, KMOD_NONE),
         then(modifiers(false, false, false, false), KeyChanged{ImGuiKey_KeypadEnter, true})},
        {"a key without a name still restates modifiers", key_event(SDL_KEYDOWN, SDLK_MUTE, KMOD_SHIFT),
         modifiers(false, true, false, false)},
        {"text above U+FFFF", text, {TextTyped{"\U0001F600"}}},
        {"pointer leaves the window", leave, {PointerLeft{}}},
        {"focus lost", focus_lost, {FocusChanged{false}}},
        {"other window events", resized, {}},
    };
    for (const Case& c : cases) {
        // The whole list is compared, so a missing, extra or reordered event fails the row.
        EXPECT_EQ(translate_sdl_event(c.event), c.expected) << c.what;
    }
}

// Runs translated events through a real text field. The text holds a, b and one character above
// U+FFFF; a single Backspace must remove that character whole and leave "ab".
TEST(SdlInput, TypedTextAndKeysReachAFocusedField) {
    HeadlessGui gui;
    // InputText edits this buffer in place and ends the text with a zero byte. The string's size
    // stays 32, so the result is compared through c_str() and not as a std::string.
    std::string text(32, '\0');
    auto draw = [&] {
        // Focus is requested only while nothing is active; asking on every frame would disturb the
        // field in the middle of typing.
        if (!ImGui::IsAnyItemActive()) {
            ImGui::SetKeyboardFocusHere();
        }
        ImGui::InputText("##field", text.data(), text.size());
    };
    // The focus request is made in one frame and takes effect in a later one, so two frames run
    // before any input is fed.
    gui.frame(draw);
    gui.frame(draw);
    ASSERT_TRUE(gui.context().capture().keyboard_focus);
    SDL_Event typed{};
    typed.type = SDL_TEXTINPUT;
    std::strcpy(typed.text.text, "ab\U0001E900");
    const SDL_Event backspace_down = key_event(SDL_KEYDOWN, SDLK_BACKSPACE, KMOD_NONE);
    const SDL_Event backspace_up = key_event(SDL_KEYUP, SDLK_BACKSPACE, KMOD_NONE);
    // Each event gets its own frame, so the text is in the field before Backspace acts on it.
    for (const SDL_Event& event : {typed, backspace_down}) {
        feed_input(gui.context().io(), translate_sdl_event(event));
        gui.frame(draw);
    }
    feed_input(gui.context().io(), translate_sdl_event(backspace_up));
    gui.frame(draw);
    EXPECT_STREQ(text.c_str(), "ab");
}

// Checks both directions: text copied in the GUI is read back through SDL, and text set through
// SDL is read back through the GUI.
TEST(SdlClipboard, TheGuiCopiesToAndPastesFromSdlsClipboard) {
    // SDL's display-less video driver keeps the clipboard in the process.
    SDL_SetHint(SDL_HINT_VIDEODRIVER, "dummy");
    ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_VIDEO), 0) << SDL_GetError();
    {
        // The inner scope destroys the GUI and the clipboard before the video subsystem they use
        // is shut down.
        HeadlessGui gui;
        SdlClipboard clipboard;
        use_sdl_clipboard(gui.context().io(), clipboard);
        gui.frame([] { ImGui::SetClipboardText("copied \u6F22"); });
        char* text = SDL_GetClipboardText();
        EXPECT_STREQ(text, "copied \u6F22");
        // SDL hands over a newly allocated string, which the caller has to release with SDL_free.
        SDL_free(text);

        ASSERT_EQ(SDL_SetClipboardText("pasted"), 0);
        std::string seen;
        // The text is copied into a string inside the frame, so the check does not depend on how
        // long the returned pointer stays valid.
        gui.frame([&] { seen = ImGui::GetClipboardText(); });
        EXPECT_EQ(seen, "pasted");
    }
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
    // The hint is process-wide; a null value clears it so that later tests do not inherit the
    // dummy driver.
    SDL_SetHint(SDL_HINT_VIDEODRIVER, nullptr);
}

}  // namespace
}  // namespace qx::gui
