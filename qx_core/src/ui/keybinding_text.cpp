/*
 * Builds the display text of a binding in two layers: keybinding_text puts the held modifiers in
 * front, and keybinding_button_text names the button itself. The button runs through a chain of
 * cases: first the two kinds that carry data of their own, then digits and letters worked out by
 * offset, then the symbol table, and last the variant name. No state is kept between calls.
 */
#include "ui/keybinding_text.hpp"

#include <fmt/format.h>

namespace qx::core::ui {

namespace {

using settings::ButtonKind;

// The buttons whose text is not their variant name, besides the digits and letters.
std::string_view symbol_text(ButtonKind kind) {
    switch (kind) {
        case ButtonKind::Backquote: return "`";
        case ButtonKind::Backslash:
        case ButtonKind::IntlBackslash:
        case ButtonKind::IntlRo: return "\\";
        case ButtonKind::BracketLeft: return "[";
        case ButtonKind::BracketRight: return "]";
        case ButtonKind::Comma: return ",";
        case ButtonKind::Equal: return "=";
        case ButtonKind::IntlYen: return "\u00A5";
        case ButtonKind::Minus: return "-";
        case ButtonKind::Period: return ".";
        case ButtonKind::Quote: return "'";
        case ButtonKind::Semicolon: return ";";
        case ButtonKind::Slash: return "/";
        case ButtonKind::Escape: return "Esc";
        case ButtonKind::Pause: return "PauseBreak";
        default: return {};
    }
}

std::string native_key_text(const settings::NativeKeyCode& native) {
    switch (native.kind) {
        case settings::NativeKeyKind::Unidentified: return "Unidentified";
        case settings::NativeKeyKind::Android: return fmt::format("UnidentifiedAndroid({})", native.code);
        case settings::NativeKeyKind::MacOS: return fmt::format("UnidentifiedMacOS({})", native.code);
        case settings::NativeKeyKind::Windows: return fmt::format("UnidentifiedWindows({})", native.code);
        case settings::NativeKeyKind::Xkb: return fmt::format("UnidentifiedXkb({})", native.code);
    }
    // Reached only by a kind value outside the cases above; the text then carries no code.
    return "Unidentified";
}

}  // namespace

std::string keybinding_button_text(const settings::KeybindingButton& button) {
    const ButtonKind kind = button.kind;
    if (kind == ButtonKind::MouseOther) return fmt::format("MouseOther({})", button.mouse_button);
    if (kind == ButtonKind::Unidentified) return native_key_text(button.native);
    // The offset holds only while Digit0 to Digit9 are declared in unbroken ascending order:
    // Digit7 lies 7 past Digit0 and gives '0' + 7 = '7'. The letters below rest on the same rule.
    if (kind >= ButtonKind::Digit0 && kind <= ButtonKind::Digit9) {
        return std::string(1, static_cast<char>('0' + (static_cast<int>(kind) - static_cast<int>(ButtonKind::Digit0))));
    }
    if (kind >= ButtonKind::KeyA && kind <= ButtonKind::KeyZ) {
        return std::string(1, static_cast<char>('A' + (static_cast<int>(kind) - static_cast<int>(ButtonKind::KeyA))));
    }
    // No symbol in the table is empty, so an empty view means the kind has none.
    if (const std::string_view symbol = symbol_text(kind); !symbol.empty()) return std::string(symbol);
    return std::string(settings::button_name(kind));
}

std::string keybinding_text(const settings::Keybinding& binding) {
    std::string text;
    auto add = [&](bool on, std::string_view part) {
        if (!on) return;
        // The separator goes in front of a part, so an unmodified F5 gets no '+'.
        if (!text.empty()) text += '+';
        text += part;
    };
    add(binding.control, "Ctrl");
    add(binding.alt, "Alt");
    add(binding.shift, "Shift");
    add(true, keybinding_button_text(binding.button));
    return text;
}

}  // namespace qx::core::ui
