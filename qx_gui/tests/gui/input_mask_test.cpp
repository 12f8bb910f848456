// The key mask that tells keybindings what the GUI took.
#include "qx_gui/input_mask.hpp"

#include <gtest/gtest.h>

#include <string>

namespace qx::gui {
namespace {

using Mask = GuiInputMask<std::string>;

// Every row sets up a mask by hand and asks it about one combination. The table pins three rules:
// with nothing taken the consumed list is ignored, with everything taken any key is masked, and
// with key classes a binding is masked if its key was consumed or if the classes cover its
// modifiers.
TEST(GuiInputMask, MasksCombinationsByModeClassesAndConsumedKeys) {
    const KeyModifiers none{};
    const KeyModifiers ctrl{.control = true};
    const KeyModifiers ctrl_alt{.control = true, .alt = true};
    const KeyModifiers shift{.shift = true};
    const KeyModifiers alt_shift{.alt = true, .shift = true};
    const KeyModifiers command{.command = true};
    struct Case {
        const char* what;
        GuiKeyMode mode;
        std::vector<std::string> consumed;
        KeyModifiers modifiers;
        const char* key;
        bool masked;
    };
    // Alt+Shift+O shows how classes combine: with the alt class alone it stays free, because Shift
    // has no class, and with both alt and shift it is masked. A key without modifiers needs the
    // plain class, so the control class leaves a bare O alone.
    const Case cases[] = {
        {"nothing taken never masks", NothingTaken{}, {"KeyO"}, none, "KeyO", false},
        {"everything taken masks plain keys", EverythingTaken{}, {}, none, "KeyF", true},
        {"everything taken masks combinations", EverythingTaken{}, {}, ctrl_alt, "KeyO", true},
        {"a consumed key whatever its modifiers", KeyClassesTaken{}, {"Escape"}, shift, "Escape", true},
        {"only the consumed key", KeyClassesTaken{}, {"Escape"}, none, "KeyE", false},
        {"control class takes Ctrl+O", KeyClassesTaken{.control = true}, {}, ctrl, "KeyO", true},
        {"but not Ctrl+Alt+O", KeyClassesTaken{.control = true}, {}, ctrl_alt, "KeyO", false},
        {"nor a plain key", KeyClassesTaken{.control = true}, {}, none, "KeyO", false},
        {"plain class takes keys without modifiers", KeyClassesTaken{.plain = true}, {}, none, "KeyO", true},
        {"plain class leaves Shift combinations", KeyClassesTaken{.plain = true}, {}, shift, "KeyO", false},
        {"every modifier needs its class", KeyClassesTaken{.alt = true}, {}, alt_shift, "KeyO", false},
        {"all classes of the binding taken", KeyClassesTaken{.alt = true, .shift = true}, {}, alt_shift, "KeyO", true},
        {"command alone", KeyClassesTaken{.command = true}, {}, command, "KeyQ", true},
    };
    for (const Case& c : cases) {
        // A new mask for each row keeps the mode and consumed keys of one row out of the next.
        Mask mask;
        mask.key_mode = c.mode;
        mask.consumed = c.consumed;
        EXPECT_EQ(mask.masks(c.modifiers, c.key), c.masked) << c.what;
    }
}

TEST(GuiInputMask, ARunStartsEmptyAndEndsByTheKeyboardFocus) {
    Mask mask;
    // Consuming a key has to move the mode on from NothingTaken, since that mode ignores the
    // consumed list. The classes stay unset, so just this key is masked.
    mask.consume("Escape");
    EXPECT_EQ(mask.key_mode, GuiKeyMode(KeyClassesTaken{}));
    mask.clear();
    EXPECT_EQ(mask.key_mode, GuiKeyMode(NothingTaken{}));
    EXPECT_TRUE(mask.consumed.empty());

    // A widget with the keyboard takes everything.
    mask.finish_run(true, false, false, "Escape", true);
    EXPECT_EQ(mask.key_mode, GuiKeyMode(EverythingTaken{}));
    EXPECT_TRUE(mask.pointer);

    // Escape that ends a widget's focus belongs to the GUI.
    mask.clear();
    // The first argument is false, so no widget holds the keyboard now. With the next two true,
    // the key named in the fourth is consumed instead of the whole keyboard being taken.
    mask.finish_run(false, true, true, "Escape", false);
    EXPECT_EQ(mask.key_mode, GuiKeyMode(KeyClassesTaken{}));
    EXPECT_EQ(mask.consumed, std::vector<std::string>{"Escape"});

    // A mode already set by the run is kept, and a key is consumed once.
    mask.clear();
    mask.consume("Escape");
    // The first argument would give EverythingTaken on an empty run, but the mode is already
    // KeyClassesTaken and stays so. Escape is named again here, and the size of 1 shows it is not
    // added twice.
    mask.finish_run(true, true, true, "Escape", false);
    EXPECT_EQ(mask.key_mode, GuiKeyMode(KeyClassesTaken{}));
    EXPECT_EQ(mask.consumed.size(), 1U);
}

}  // namespace
}  // namespace qx::gui
