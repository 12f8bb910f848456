#pragma once
// The framework's key codes: physical keys named by their position on a US keyboard, in the
// framework's fixed order (195 names, Unidentified first). Left and right modifiers are separate
// keys. Keys that SDL2 cannot report (Fn, FnLock, Meta, Hyper, ...) exist but never fire.

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>

namespace qx::shell {

// X(name) for every key in order; Unidentified comes first and is not part of the list.
#define QX_KEY_CODES(X)                                                                                  \
    X(Backquote) X(Backslash) X(BracketLeft) X(BracketRight) X(Comma) X(Digit0) X(Digit1) X(Digit2)      \
    X(Digit3) X(Digit4) X(Digit5) X(Digit6) X(Digit7) X(Digit8) X(Digit9) X(Equal) X(IntlBackslash)      \
    X(IntlRo) X(IntlYen) X(KeyA) X(KeyB) X(KeyC) X(KeyD) X(KeyE) X(KeyF) X(KeyG) X(KeyH) X(KeyI) X(KeyJ) \
    X(KeyK) X(KeyL) X(KeyM) X(KeyN) X(KeyO) X(KeyP) X(KeyQ) X(KeyR) X(KeyS) X(KeyT) X(KeyU) X(KeyV)      \
    X(KeyW) X(KeyX) X(KeyY) X(KeyZ) X(Minus) X(Period) X(Quote) X(Semicolon) X(Slash) X(AltLeft)         \
    X(AltRight) X(Backspace) X(CapsLock) X(ContextMenu) X(ControlLeft) X(ControlRight) X(Enter)          \
    X(SuperLeft) X(SuperRight) X(ShiftLeft) X(ShiftRight) X(Space) X(Tab) X(Convert) X(KanaMode)         \
    X(Lang1) X(Lang2) X(Lang3) X(Lang4) X(Lang5) X(NonConvert) X(Delete) X(End) X(Help) X(Home)          \
    X(Insert) X(PageDown) X(PageUp) X(ArrowDown) X(ArrowLeft) X(ArrowRight) X(ArrowUp) X(NumLock)        \
    X(Numpad0) X(Numpad1) X(Numpad2) X(Numpad3) X(Numpad4) X(Numpad5) X(Numpad6) X(Numpad7) X(Numpad8)   \
    X(Numpad9) X(NumpadAdd) X(NumpadBackspace) X(NumpadClear) X(NumpadClearEntry) X(NumpadComma)         \
    X(NumpadDecimal) X(NumpadDivide) X(NumpadEnter) X(NumpadEqual) X(NumpadHash) X(NumpadMemoryAdd)      \
    X(NumpadMemoryClear) X(NumpadMemoryRecall) X(NumpadMemoryStore) X(NumpadMemorySubtract)              \
    X(NumpadMultiply) X(NumpadParenLeft) X(NumpadParenRight) X(NumpadStar) X(NumpadSubtract) X(Escape)   \
    X(Fn) X(FnLock) X(PrintScreen) X(ScrollLock) X(Pause) X(BrowserBack) X(BrowserFavorites)             \
    X(BrowserForward) X(BrowserHome) X(BrowserRefresh) X(BrowserSearch) X(BrowserStop) X(Eject)          \
    X(LaunchApp1) X(LaunchApp2) X(LaunchMail) X(MediaPlayPause) X(MediaSelect) X(MediaStop)              \
    X(MediaTrackNext) X(MediaTrackPrevious) X(Power) X(Sleep) X(AudioVolumeDown) X(AudioVolumeMute)      \
    X(AudioVolumeUp) X(WakeUp) X(Meta) X(Hyper) X(Turbo) X(Abort) X(Resume) X(Suspend) X(Again) X(Copy)  \
    X(Cut) X(Find) X(Open) X(Paste) X(Props) X(Select) X(Undo) X(Hiragana) X(Katakana) X(F1) X(F2) X(F3) \
    X(F4) X(F5) X(F6) X(F7) X(F8) X(F9) X(F10) X(F11) X(F12) X(F13) X(F14) X(F15) X(F16) X(F17) X(F18)  \
    X(F19) X(F20) X(F21) X(F22) X(F23) X(F24) X(F25) X(F26) X(F27) X(F28) X(F29) X(F30) X(F31) X(F32)   \
    X(F33) X(F34) X(F35)

enum class KeyCode : std::uint8_t {
    Unidentified,  // a key the platform does not name; its native code travels in the event
#define QX_KEY_ENUM(name) name,
    QX_KEY_CODES(QX_KEY_ENUM)
#undef QX_KEY_ENUM
};

inline constexpr std::size_t KEY_CODE_COUNT = static_cast<std::size_t>(KeyCode::F35) + 1;

// The platform's code of a key it does not name. SDL2 hands out no native code, so the shell
// reports NativeKeyCode{} (kind Unidentified); the other kinds keep the framework's full range.
struct NativeKeyCode {
    enum class Kind : std::uint8_t { Unidentified, Android, MacOS, Windows, Xkb };
    Kind kind = Kind::Unidentified;
    std::uint32_t code = 0;
    friend bool operator==(const NativeKeyCode&, const NativeKeyCode&) = default;
};

std::string_view key_code_name(KeyCode key);                     // "KeyA", "ShiftLeft", ...
std::optional<KeyCode> key_code_from_name(std::string_view name);  // exact, case-sensitive
KeyCode key_code_from_scancode(int sdl_scancode);                  // Unidentified when unknown

}  // namespace qx::shell

template <>
struct std::hash<qx::shell::KeyCode> {
    std::size_t operator()(qx::shell::KeyCode k) const noexcept { return static_cast<std::size_t>(k); }
};
