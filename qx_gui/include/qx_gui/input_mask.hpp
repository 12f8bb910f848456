#pragma once
// What the GUI took from the keyboard and pointer in its last run, so that the keybinding
// systems leave those keys alone.
//
// The key mode says which key combinations the GUI took: none, all (a text field has the
// keyboard), or whole classes (plain keys, Control, Alt, Shift, Command combinations). Beside it
// are the keys the GUI consumed in this run, whatever their modifiers. `Button` is the program's
// key type (the mask never looks inside it but to compare).

#include <algorithm>
#include <variant>
#include <vector>

namespace qx::gui {

struct NothingTaken {
    bool operator==(const NothingTaken&) const = default;
};
struct EverythingTaken {
    bool operator==(const EverythingTaken&) const = default;
};
struct KeyClassesTaken {
    bool plain = false;  // keys without modifiers
    bool control = false;
    bool alt = false;
    bool shift = false;
    bool command = false;
    bool operator==(const KeyClassesTaken&) const = default;
};
using GuiKeyMode = std::variant<NothingTaken, EverythingTaken, KeyClassesTaken>;

// The modifier flags of a key combination.
struct KeyModifiers {
    bool control = false;
    bool alt = false;
    bool shift = false;
    bool command = false;
};

template <class Button>
struct GuiInputMask {
    GuiKeyMode key_mode = NothingTaken{};
    std::vector<Button> consumed;
    bool pointer = false;  // the GUI wants the pointer

    // The start of a GUI run: nothing taken, nothing consumed.
    void clear() {
        key_mode = NothingTaken{};
        consumed.clear();
        pointer = false;
    }

    // The GUI used `button` this run: a mode of nothing taken becomes taken by class with every
    // class clear, so that only the consumed keys are masked.
    void consume(const Button& button) {
        if (std::holds_alternative<NothingTaken>(key_mode)) {
            key_mode = KeyClassesTaken{};
        }
        if (std::find(consumed.begin(), consumed.end(), button) == consumed.end()) {
            consumed.push_back(button);
        }
    }

    // The end of a GUI run. A widget with the keyboard takes every key (unless something was
    // already taken); one that had the keyboard last run and lost it to a fresh `escape` press
    // consumes that press. `pointer` says whether the GUI holds the pointer.
    void finish_run(bool keyboard_focus, bool had_keyboard_focus, bool escape_pressed,
                    const Button& escape, bool wants_pointer) {
        if (std::holds_alternative<NothingTaken>(key_mode) && keyboard_focus) {
            key_mode = EverythingTaken{};
        } else if (had_keyboard_focus && escape_pressed) {
            consume(escape);  // a mode of everything taken stays
        }
        pointer = wants_pointer;
    }

    // Whether the GUI took the combination of `modifiers` and `button`, so it must not fire.
    bool masks(const KeyModifiers& modifiers, const Button& button) const {
        if (std::holds_alternative<NothingTaken>(key_mode)) {
            return false;
        }
        if (std::holds_alternative<EverythingTaken>(key_mode)) {
            return true;
        }
        const auto& taken = std::get<KeyClassesTaken>(key_mode);
        const bool any_modifier =
            modifiers.control || modifiers.alt || modifiers.shift || modifiers.command;
        const bool class_taken =
            any_modifier ? (!modifiers.control || taken.control) && (!modifiers.alt || taken.alt) &&
                               (!modifiers.shift || taken.shift) &&
                               (!modifiers.command || taken.command)
                         : taken.plain;
        return class_taken ||
               std::find(consumed.begin(), consumed.end(), button) != consumed.end();
    }
};

}  // namespace qx::gui
