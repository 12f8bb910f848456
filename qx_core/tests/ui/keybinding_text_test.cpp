// The display text of key combinations.

#include "ui/keybinding_text.hpp"

#include <gtest/gtest.h>

#include <map>

namespace qx::core::ui {
namespace {

using settings::ButtonKind;
using settings::Keybinding;
using settings::KeybindingButton;
using settings::NativeKeyCode;
using settings::NativeKeyKind;

// The aggregate takes command before button, so the last two arguments change places here. The
// default for command lets a case that does not care about it leave it out.
Keybinding bind(bool control, bool alt, bool shift, KeybindingButton button, bool command = false) {
    return Keybinding{control, alt, shift, command, button};
}
KeybindingButton key(ButtonKind kind) { return KeybindingButton::key(kind); }

TEST(KeybindingText, DefaultBindingsAndModifierOrder) {
    struct Case {
        Keybinding binding;
        const char* text;
    };
    // The modifiers come out as Ctrl, Alt, Shift whatever is pressed, each followed by a plus
    // sign. With all three held, the Minus key therefore ends in "Shift+-".
    const Case cases[] = {
        {bind(true, false, false, key(ButtonKind::KeyO)), "Ctrl+O"},
        {bind(false, false, false, key(ButtonKind::F5)), "F5"},
        {bind(false, true, false, key(ButtonKind::ArrowLeft)), "Alt+ArrowLeft"},
        {bind(false, false, false, key(ButtonKind::MouseBack)), "MouseBack"},
        {bind(true, false, false, key(ButtonKind::Equal)), "Ctrl+="},
        {bind(true, false, true, key(ButtonKind::KeyC)), "Ctrl+Shift+C"},
        {bind(true, false, false, key(ButtonKind::BracketLeft)), "Ctrl+["},
        {bind(false, false, false, key(ButtonKind::F8)), "F8"},
        {bind(true, true, true, key(ButtonKind::Minus)), "Ctrl+Alt+Shift+-"},
        {bind(false, true, true, key(ButtonKind::Digit7)), "Alt+Shift+7"},
        {bind(false, false, false, key(ButtonKind::KeyZ), true), "Z"},  // the command key never shows
        {bind(true, false, false, key(ButtonKind::Escape), true), "Ctrl+Esc"},
        {bind(false, false, false, KeybindingButton::mouse_other(0)), "MouseOther(0)"},
        {bind(false, false, false, KeybindingButton::mouse_other(4)), "MouseOther(4)"},
        {bind(false, false, true, KeybindingButton::mouse_other(65535)), "Shift+MouseOther(65535)"},
    };
    for (const Case& c : cases) EXPECT_EQ(keybinding_text(c.binding), c.text);
}

TEST(KeybindingText, UnidentifiedKeysNameTheirNativeCode) {
    struct Case {
        NativeKeyCode code;
        const char* text;
    };
    // The plain Unidentified kind shows no number. The platform kinds show theirs even when it is
    // 0, and 4294967295 is the largest 32-bit value, so the number must be printed as unsigned.
    const Case cases[] = {
        {{NativeKeyKind::Unidentified, 0}, "Unidentified"},
        {{NativeKeyKind::Android, 4294967295U}, "UnidentifiedAndroid(4294967295)"},
        {{NativeKeyKind::MacOS, 65535}, "UnidentifiedMacOS(65535)"},
        {{NativeKeyKind::Windows, 0}, "UnidentifiedWindows(0)"},
        {{NativeKeyKind::Xkb, 166}, "UnidentifiedXkb(166)"},
    };
    for (const Case& c : cases) EXPECT_EQ(keybinding_button_text(KeybindingButton::unidentified(c.code)), c.text);
}

// Every one of the 190 variants: its own name unless the key cap shows a character.
TEST(KeybindingText, EveryVariant) {
    // Only the exceptions are listed, keyed by variant name. Different keys may share a text:
    // Backslash, IntlBackslash and IntlRo all show a backslash.
    std::map<std::string_view, std::string> shown{
        {"Backquote", "`"}, {"Backslash", "\\"}, {"BracketLeft", "["}, {"BracketRight", "]"},
        {"Comma", ","},     {"Equal", "="},      {"IntlBackslash", "\\"}, {"IntlRo", "\\"},
        {"IntlYen", "\u00A5"}, {"Minus", "-"},   {"Period", "."},     {"Quote", "'"},
        {"Semicolon", ";"}, {"Slash", "/"},      {"Escape", "Esc"},   {"Pause", "PauseBreak"},
        {"MouseOther", "MouseOther(0)"},
    };
    // This relies on Digit0 to Digit9 being consecutive in ButtonKind: '7' reads the name seven
    // places after Digit0. The letters below rely on the same for KeyA to KeyZ.
    for (char d = '0'; d <= '9'; ++d) shown[settings::BUTTON_NAMES[static_cast<std::size_t>(ButtonKind::Digit0) + (d - '0')]] = std::string(1, d);
    for (char c = 'A'; c <= 'Z'; ++c) shown[settings::BUTTON_NAMES[static_cast<std::size_t>(ButtonKind::KeyA) + (c - 'A')]] = std::string(1, c);
    // The loop reaches only what the table holds, so the count is pinned first; a new variant
    // needs this number changed.
    ASSERT_EQ(settings::BUTTON_NAMES.size(), 190U);
    // The index is cast straight to ButtonKind, so the name table must keep the order of the enum.
    for (std::size_t i = 0; i < settings::BUTTON_NAMES.size(); ++i) {
        const std::string_view name = settings::BUTTON_NAMES[i];
        const auto it = shown.find(name);
        const std::string expected = it != shown.end() ? it->second : std::string(name);
        EXPECT_EQ(keybinding_button_text(key(static_cast<ButtonKind>(i))), expected) << name;
    }
    // These two names are written out because the loop takes its expectations from BUTTON_NAMES,
    // and a wrong name there could agree with itself.
    EXPECT_EQ(keybinding_button_text(key(ButtonKind::F35)), "F35");
    EXPECT_EQ(keybinding_button_text(key(ButtonKind::NumpadAdd)), "NumpadAdd");
}

}  // namespace
}  // namespace qx::core::ui
