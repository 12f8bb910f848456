#pragma once
// Mouse buttons: left, right, middle, back, forward, and any other by its number.

#include <cstdint>
#include <functional>

namespace qx::shell {

struct MouseButton {
    enum class Kind : std::uint8_t { Left, Right, Middle, Back, Forward, Other };
    Kind kind = Kind::Left;
    std::uint16_t number = 0;  // only for Other

    static constexpr MouseButton left() { return {Kind::Left, 0}; }
    static constexpr MouseButton right() { return {Kind::Right, 0}; }
    static constexpr MouseButton middle() { return {Kind::Middle, 0}; }
    static constexpr MouseButton back() { return {Kind::Back, 0}; }
    static constexpr MouseButton forward() { return {Kind::Forward, 0}; }
    static constexpr MouseButton other(std::uint16_t n) { return {Kind::Other, n}; }
    friend bool operator==(const MouseButton&, const MouseButton&) = default;
};

// SDL's button number: 1 left, 2 middle, 3 right, 4 back, 5 forward, n other.
constexpr MouseButton mouse_button_from_sdl(std::uint8_t button) {
    switch (button) {
        case 1: return MouseButton::left();
        case 2: return MouseButton::middle();
        case 3: return MouseButton::right();
        case 4: return MouseButton::back();
        case 5: return MouseButton::forward();
        default: return MouseButton::other(button);
    }
}

}  // namespace qx::shell

template <>
struct std::hash<qx::shell::MouseButton> {
    std::size_t operator()(const qx::shell::MouseButton& b) const noexcept {
        return (static_cast<std::size_t>(b.kind) << 16) | b.number;
    }
};
