#pragma once
// A key combination: four modifier flags and one button (a key or a mouse button).

#include "settings/toml_read.hpp"

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

namespace qx::core::settings {

// Every bindable button in its stored order: three named mouse buttons, any other mouse button
// by number, a key the platform leaves unnamed, then the keyboard keys (no modifiers, no Tab).
#define QX_KEYBINDING_BUTTONS(X) \
    X(MouseMiddle) X(MouseBack) X(MouseForward) X(MouseOther) X(Unidentified) X(Backquote) \
    X(Backslash) X(BracketLeft) X(BracketRight) X(Comma) X(Digit0) X(Digit1) \
    X(Digit2) X(Digit3) X(Digit4) X(Digit5) X(Digit6) X(Digit7) \
    X(Digit8) X(Digit9) X(Equal) X(IntlBackslash) X(IntlRo) X(IntlYen) \
    X(KeyA) X(KeyB) X(KeyC) X(KeyD) X(KeyE) X(KeyF) \
    X(KeyG) X(KeyH) X(KeyI) X(KeyJ) X(KeyK) X(KeyL) \
    X(KeyM) X(KeyN) X(KeyO) X(KeyP) X(KeyQ) X(KeyR) \
    X(KeyS) X(KeyT) X(KeyU) X(KeyV) X(KeyW) X(KeyX) \
    X(KeyY) X(KeyZ) X(Minus) X(Period) X(Quote) X(Semicolon) \
    X(Slash) X(Backspace) X(CapsLock) X(ContextMenu) X(Enter) X(Space) \
    X(Convert) X(KanaMode) X(Lang1) X(Lang2) X(Lang3) X(Lang4) \
    X(Lang5) X(NonConvert) X(Delete) X(End) X(Help) X(Home) \
    X(Insert) X(PageDown) X(PageUp) X(ArrowDown) X(ArrowLeft) X(ArrowRight) \
    X(ArrowUp) X(NumLock) X(Numpad0) X(Numpad1) X(Numpad2) X(Numpad3) \
    X(Numpad4) X(Numpad5) X(Numpad6) X(Numpad7) X(Numpad8) X(Numpad9) \
    X(NumpadAdd) X(NumpadBackspace) X(NumpadClear) X(NumpadClearEntry) X(NumpadComma) X(NumpadDecimal) \
    X(NumpadDivide) X(NumpadEnter) X(NumpadEqual) X(NumpadHash) X(NumpadMemoryAdd) X(NumpadMemoryClear) \
    X(NumpadMemoryRecall) X(NumpadMemoryStore) X(NumpadMemorySubtract) X(NumpadMultiply) X(NumpadParenLeft) X(NumpadParenRight) \
    X(NumpadStar) X(NumpadSubtract) X(Escape) X(Fn) X(FnLock) X(PrintScreen) \
    X(ScrollLock) X(Pause) X(BrowserBack) X(BrowserFavorites) X(BrowserForward) X(BrowserHome) \
    X(BrowserRefresh) X(BrowserSearch) X(BrowserStop) X(Eject) X(LaunchApp1) X(LaunchApp2) \
    X(LaunchMail) X(MediaPlayPause) X(MediaSelect) X(MediaStop) X(MediaTrackNext) X(MediaTrackPrevious) \
    X(Power) X(Sleep) X(AudioVolumeDown) X(AudioVolumeMute) X(AudioVolumeUp) X(WakeUp) \
    X(Meta) X(Hyper) X(Turbo) X(Abort) X(Resume) X(Suspend) \
    X(Again) X(Copy) X(Cut) X(Find) X(Open) X(Paste) \
    X(Props) X(Select) X(Undo) X(Hiragana) X(Katakana) X(F1) \
    X(F2) X(F3) X(F4) X(F5) X(F6) X(F7) \
    X(F8) X(F9) X(F10) X(F11) X(F12) X(F13) \
    X(F14) X(F15) X(F16) X(F17) X(F18) X(F19) \
    X(F20) X(F21) X(F22) X(F23) X(F24) X(F25) \
    X(F26) X(F27) X(F28) X(F29) X(F30) X(F31) \
    X(F32) X(F33) X(F34) X(F35)

enum class ButtonKind : std::uint8_t {
#define QX_BUTTON_ENUM(name) name,
    QX_KEYBINDING_BUTTONS(QX_BUTTON_ENUM)
#undef QX_BUTTON_ENUM
};

inline constexpr std::array<std::string_view, 190> BUTTON_NAMES{
#define QX_BUTTON_NAME(name) #name,
    QX_KEYBINDING_BUTTONS(QX_BUTTON_NAME)
#undef QX_BUTTON_NAME
};

// The platform's description of a key it cannot name.
enum class NativeKeyKind : std::uint8_t { Unidentified, Android, MacOS, Windows, Xkb };
inline constexpr std::array<std::string_view, 5> NATIVE_KEY_NAMES{"Unidentified", "Android",
                                                                  "MacOS", "Windows", "Xkb"};

struct NativeKeyCode {
    NativeKeyKind kind = NativeKeyKind::Unidentified;
    std::uint32_t code = 0;  // 0 for Unidentified; 16 bits for MacOS and Windows
    bool operator==(const NativeKeyCode&) const = default;
};

// Compared and hashed by kind and payload; the payload fields not used by `kind` stay zero.
struct KeybindingButton {
    ButtonKind kind = ButtonKind::Escape;
    std::uint16_t mouse_button = 0;  // MouseOther only
    NativeKeyCode native{};          // Unidentified only

    static constexpr KeybindingButton key(ButtonKind kind) { return {kind, 0, {}}; }
    static constexpr KeybindingButton mouse_other(std::uint16_t number) {
        return {ButtonKind::MouseOther, number, {}};
    }
    static constexpr KeybindingButton unidentified(NativeKeyCode code) {
        return {ButtonKind::Unidentified, 0, code};
    }
    bool operator==(const KeybindingButton&) const = default;
};

struct Keybinding {
    bool control = false;
    bool alt = false;
    bool shift = false;
    bool mac_cmd = false;
    KeybindingButton button{};
    bool operator==(const Keybinding&) const = default;
};

constexpr std::string_view button_name(ButtonKind kind) {
    return BUTTON_NAMES[static_cast<std::size_t>(kind)];
}

// Reads a binding from a table, an inline table or an array of four flags and a button.
TomlRead<Keybinding> read_keybinding(const toml::node& value);
TomlRead<KeybindingButton> read_keybinding_button(const toml::node& value);

}  // namespace qx::core::settings

template <>
struct std::hash<qx::core::settings::KeybindingButton> {
    std::size_t operator()(const qx::core::settings::KeybindingButton& b) const noexcept {
        const std::uint64_t packed = static_cast<std::uint64_t>(b.kind) |
                                     (static_cast<std::uint64_t>(b.mouse_button) << 8) |
                                     (static_cast<std::uint64_t>(b.native.kind) << 24) |
                                     (static_cast<std::uint64_t>(b.native.code) << 32);
        return std::hash<std::uint64_t>{}(packed);
    }
};
