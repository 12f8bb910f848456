// Key codes and their names, and the input sets that keyboard, mouse and focus events drive.

#include "qx_engine/app.hpp"
#include "qx_shell/input/input_plugin.hpp"
#include "qx_shell/input/key_code.hpp"

#include <SDL2/SDL_scancode.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace qx::shell {
namespace {

// Checks fixed indices in both directions, then derives the bindable list and checks its
// positions, so a key inserted or moved among the codes shows up here.
TEST(KeyCodes, NamesFollowTheFrameworkOrderWithUnidentifiedFirst) {
    EXPECT_EQ(KEY_CODE_COUNT, 195u);
    const std::vector<std::pair<std::size_t, std::string>> cases = {
        {0, "Unidentified"}, {1, "Backquote"}, {20, "KeyA"}, {51, "AltLeft"}, {54, "CapsLock"},
        {62, "ShiftRight"},  {64, "Tab"},      {115, "Escape"}, {169, "F10"}, {194, "F35"}};
    for (const auto& [index, name] : cases) {
        EXPECT_EQ(key_code_name(static_cast<KeyCode>(index)), name) << index;
        EXPECT_EQ(key_code_from_name(name), static_cast<KeyCode>(index)) << name;
    }
    // The keybinding buttons list the keys in this order from position 5, without the modifiers
    // and Tab: the settings map them by name, so both lists must agree.
    const std::vector<std::string> not_bindable = {"AltLeft",  "AltRight",   "ControlLeft", "ControlRight", "SuperLeft",
                                                   "SuperRight", "ShiftLeft", "ShiftRight",  "Tab"};
    std::vector<std::string> bindable;
    for (std::size_t i = 1; i < KEY_CODE_COUNT; ++i) {
        const std::string name(key_code_name(static_cast<KeyCode>(i)));
        if (std::find(not_bindable.begin(), not_bindable.end(), name) == not_bindable.end()) bindable.push_back(name);
    }
    // 195 codes less Unidentified and the 9 names above leave 185. ASSERT stops the test on a
    // mismatch, since the loop below indexes up to bindable[184].
    ASSERT_EQ(bindable.size(), 185u);
    const std::vector<std::pair<std::size_t, std::string>> binding_positions = {
        {5, "Backquote"}, {24, "KeyA"}, {55, "Backspace"}, {59, "Space"}, {60, "Convert"},
        {110, "Escape"},  {153, "Hiragana"}, {155, "F1"}, {189, "F35"}};
    // Positions count from 5: KeyA has index 20, drops to 19 without Unidentified, and so sits at
    // position 24. Escape, index 115, comes after all nine left-out keys: 115 - 1 - 9 + 5 = 110.
    for (const auto& [position, name] : binding_positions) EXPECT_EQ(bindable[position - 5], name) << position;
    // Names are matched with their case, and an unknown or empty name gives no value rather than
    // Unidentified.
    EXPECT_FALSE(key_code_from_name("keya").has_value());
    EXPECT_FALSE(key_code_from_name("").has_value());
    // The round trip also proves the names unique: of two codes with the same name, at least one
    // would come back as the other.
    for (std::size_t i = 0; i < KEY_CODE_COUNT; ++i) {
        EXPECT_EQ(key_code_from_name(key_code_name(static_cast<KeyCode>(i))), static_cast<KeyCode>(i));
    }
}

// A scancode stands for a key's place on the keyboard, not the letter it types, and left and right
// modifiers have separate ones.
TEST(KeyCodes, ScancodesMapToPositionalNamesWithSidesKept) {
    // The last entries are the edge cases: the unknown scancode, SDL_NUM_SCANCODES, which lies
    // past the valid range, and -1 below it all give Unidentified.
    const std::vector<std::pair<int, KeyCode>> cases = {
        {SDL_SCANCODE_A, KeyCode::KeyA},          {SDL_SCANCODE_GRAVE, KeyCode::Backquote},
        {SDL_SCANCODE_LSHIFT, KeyCode::ShiftLeft}, {SDL_SCANCODE_RSHIFT, KeyCode::ShiftRight},
        {SDL_SCANCODE_LCTRL, KeyCode::ControlLeft}, {SDL_SCANCODE_RCTRL, KeyCode::ControlRight},
        {SDL_SCANCODE_LALT, KeyCode::AltLeft},    {SDL_SCANCODE_RALT, KeyCode::AltRight},
        {SDL_SCANCODE_LGUI, KeyCode::SuperLeft},  {SDL_SCANCODE_RGUI, KeyCode::SuperRight},
        {SDL_SCANCODE_RETURN, KeyCode::Enter},    {SDL_SCANCODE_KP_ENTER, KeyCode::NumpadEnter},
        {SDL_SCANCODE_APOSTROPHE, KeyCode::Quote}, {SDL_SCANCODE_KP_PERIOD, KeyCode::NumpadDecimal},
        {SDL_SCANCODE_F24, KeyCode::F24},         {SDL_SCANCODE_NONUSBACKSLASH, KeyCode::IntlBackslash},
        {SDL_SCANCODE_UNKNOWN, KeyCode::Unidentified}, {SDL_NUM_SCANCODES, KeyCode::Unidentified},
        {-1, KeyCode::Unidentified}};
    for (const auto& [scancode, key] : cases) {
        EXPECT_EQ(key_code_from_scancode(scancode), key) << "scancode " << scancode;
    }
}

// An app with InputPlugin added by hand and no window or event loop: tests queue events
// themselves, and app.update() runs one frame that takes them in.
struct InputApp {
    engine::App app;
    InputApp() { app.add_plugins(InputPlugin{}); }
    template <class T>
    void send(T event) { app.world().resource_mut<engine::Events<T>>().send(std::move(event)); }
    const ButtonInput<KeyCode>& keys() { return app.world().resource<ButtonInput<KeyCode>>(); }
    const ButtonInput<MouseButton>& buttons() { return app.world().resource<ButtonInput<MouseButton>>(); }
};

// The two {} fields keep default values, as these tests don't depend on them.
KeyboardInput key(KeyCode code, ButtonState state, bool repeat = false) { return {code, {}, state, repeat, {}}; }

// pressed is the held state, just_pressed the edge of a real press, and press_event is also true
// in a frame with a repeat. Each update() is one frame, so a second one without new events must
// clear the edges.
TEST(InputSets, EdgesLastOneFrameAndRepeatsCountOnce) {
    InputApp input;
    input.send(key(KeyCode::KeyA, ButtonState::Pressed));
    input.app.update();
    EXPECT_TRUE(input.keys().pressed(KeyCode::KeyA));
    EXPECT_TRUE(input.keys().just_pressed(KeyCode::KeyA));
    EXPECT_TRUE(input.keys().press_event(KeyCode::KeyA));

    input.send(key(KeyCode::KeyA, ButtonState::Pressed, true));  // repeat while held
    input.app.update();
    EXPECT_TRUE(input.keys().pressed(KeyCode::KeyA));
    EXPECT_FALSE(input.keys().just_pressed(KeyCode::KeyA));
    EXPECT_TRUE(input.keys().press_event(KeyCode::KeyA));
    input.app.update();  // held without a repeat
    EXPECT_FALSE(input.keys().press_event(KeyCode::KeyA));

    input.send(key(KeyCode::KeyA, ButtonState::Released));
    input.app.update();
    EXPECT_FALSE(input.keys().pressed(KeyCode::KeyA));
    EXPECT_TRUE(input.keys().just_released(KeyCode::KeyA));
    input.app.update();
    EXPECT_FALSE(input.keys().just_released(KeyCode::KeyA));

    // Press and release inside one frame: both edges seen, nothing held.
    input.send(key(KeyCode::Escape, ButtonState::Pressed));
    input.send(key(KeyCode::Escape, ButtonState::Released));
    input.app.update();
    EXPECT_TRUE(input.keys().just_pressed(KeyCode::Escape));
    EXPECT_TRUE(input.keys().just_released(KeyCode::Escape));
    EXPECT_FALSE(input.keys().pressed(KeyCode::Escape));
}

// Keys and buttons held at the loss of focus must get release edges too, or code that waits for
// just_released would miss the end of the press.
TEST(InputSets, FocusLossReleasesEverythingHeld) {
    InputApp input;
    input.send(key(KeyCode::ShiftLeft, ButtonState::Pressed));
    input.send(key(KeyCode::ControlRight, ButtonState::Pressed));
    // Other buttons are told apart by number: holding 9 says nothing about 8.
    input.send(MouseButtonInput{MouseButton::other(9), ButtonState::Pressed, {}});
    input.app.update();
    EXPECT_TRUE(input.keys().pressed(KeyCode::ShiftLeft));
    EXPECT_FALSE(input.keys().pressed(KeyCode::ShiftRight));
    EXPECT_TRUE(input.buttons().pressed(MouseButton::other(9)));
    EXPECT_FALSE(input.buttons().pressed(MouseButton::other(8)));

    // No release events are sent; the focus event alone has to empty both sets.
    input.send(WindowFocused{{}, false});
    input.app.update();
    EXPECT_TRUE(input.keys().get_pressed().empty());
    EXPECT_TRUE(input.buttons().get_pressed().empty());
    EXPECT_TRUE(input.keys().just_released(KeyCode::ShiftLeft));
    EXPECT_TRUE(input.keys().just_released(KeyCode::ControlRight));
    EXPECT_TRUE(input.buttons().just_released(MouseButton::other(9)));
}

// consume_press takes away just_pressed and press_event of one key for the frame and leaves the
// held state and other keys alone.
TEST(InputSets, AConsumedPressIsGoneForTheFrameWhileTheButtonStaysHeld) {
    InputApp input;
    input.send(key(KeyCode::KeyK, ButtonState::Pressed));
    input.send(key(KeyCode::KeyJ, ButtonState::Pressed));
    input.app.update();
    auto& keys = input.app.world().resource_mut<ButtonInput<KeyCode>>();
    keys.consume_press(KeyCode::KeyK);
    keys.consume_press(KeyCode::KeyA);  // not pressed: nothing changes
    EXPECT_FALSE(keys.just_pressed(KeyCode::KeyK));
    EXPECT_FALSE(keys.press_event(KeyCode::KeyK));
    EXPECT_TRUE(keys.just_pressed(KeyCode::KeyJ));
    EXPECT_TRUE(keys.press_event(KeyCode::KeyJ));
    EXPECT_TRUE(keys.pressed(KeyCode::KeyK));
    // The key is still held after the consumed press, so its release must give an edge as usual.
    input.send(key(KeyCode::KeyK, ButtonState::Released));
    input.app.update();
    EXPECT_TRUE(input.keys().just_released(KeyCode::KeyK));
}

}  // namespace
}  // namespace qx::shell
