// Reading "Settings.toml": every accepted form, the exact message of every rejected one, and
// the normalisation of a read record.

#include "settings/settings_file.hpp"

#include <gtest/gtest.h>

#include <bit>
#include <functional>

namespace qx::core::settings {
namespace {

// The bindable buttons in their stored order, as users see them listed in error messages.
constexpr std::string_view BUTTON_LIST =
    "MouseMiddle MouseBack MouseForward MouseOther Unidentified Backquote Backslash BracketLeft "
    "BracketRight Comma Digit0 Digit1 Digit2 Digit3 Digit4 Digit5 Digit6 Digit7 Digit8 Digit9 "
    "Equal IntlBackslash IntlRo IntlYen KeyA KeyB KeyC KeyD KeyE KeyF KeyG KeyH KeyI KeyJ KeyK "
    "KeyL KeyM KeyN KeyO KeyP KeyQ KeyR KeyS KeyT KeyU KeyV KeyW KeyX KeyY KeyZ Minus Period "
    "Quote Semicolon Slash Backspace CapsLock ContextMenu Enter Space Convert KanaMode Lang1 "
    "Lang2 Lang3 Lang4 Lang5 NonConvert Delete End Help Home Insert PageDown PageUp ArrowDown "
    "ArrowLeft ArrowRight ArrowUp NumLock Numpad0 Numpad1 Numpad2 Numpad3 Numpad4 Numpad5 "
    "Numpad6 Numpad7 Numpad8 Numpad9 NumpadAdd NumpadBackspace NumpadClear NumpadClearEntry "
    "NumpadComma NumpadDecimal NumpadDivide NumpadEnter NumpadEqual NumpadHash NumpadMemoryAdd "
    "NumpadMemoryClear NumpadMemoryRecall NumpadMemoryStore NumpadMemorySubtract NumpadMultiply "
    "NumpadParenLeft NumpadParenRight NumpadStar NumpadSubtract Escape Fn FnLock PrintScreen "
    "ScrollLock Pause BrowserBack BrowserFavorites BrowserForward BrowserHome BrowserRefresh "
    "BrowserSearch BrowserStop Eject LaunchApp1 LaunchApp2 LaunchMail MediaPlayPause MediaSelect "
    "MediaStop MediaTrackNext MediaTrackPrevious Power Sleep AudioVolumeDown AudioVolumeMute "
    "AudioVolumeUp WakeUp Meta Hyper Turbo Abort Resume Suspend Again Copy Cut Find Open Paste "
    "Props Select Undo Hiragana Katakana F1 F2 F3 F4 F5 F6 F7 F8 F9 F10 F11 F12 F13 F14 F15 F16 "
    "F17 F18 F19 F20 F21 F22 F23 F24 F25 F26 F27 F28 F29 F30 F31 F32 F33 F34 F35";

// Builds the full message for a button name that is not known. It is made from BUTTON_LIST and not
// from the program's own name table, so a name lost, renamed or moved there makes the tests fail.
std::string unknown_button(std::string_view name) {
    std::string list;
    int count = 0;
    for (std::size_t pos = 0; pos < BUTTON_LIST.size();) {
        // The last name has no space after it: find gives npos, which min turns into the end of
        // the list. Then pos becomes one more than the size and the loop ends.
        const std::size_t end = std::min(BUTTON_LIST.find(' ', pos), BUTTON_LIST.size());
        // The comma goes before each name but the first, so "KeyA KeyB" becomes "`KeyA`, `KeyB`"
        // with no separator left over at the end.
        list += (count++ > 0 ? ", `" : "`") + std::string(BUTTON_LIST.substr(pos, end - pos)) + "`";
        pos = end + 1;
    }
    // Guards the hand-written list itself, for example against a missing space at a line break
    // that would join two names. It is an EXPECT because an ASSERT returns without a value and
    // does not compile in a function that returns a string.
    EXPECT_EQ(count, 190);
    return "unknown variant `" + std::string(name) + "`, expected one of " + list;
}

// All four flags, so that a binding built from them lacks only its button. Control alone is set,
// which is what the Ctrl+C check in AcceptsEveryDocumentedForm expects.
constexpr std::string_view FLAGS = "control = true\nalt = false\nshift = false\nmac_cmd = false\n";

// The argument is pasted in as raw TOML, so a string must bring its own quotes: "\"KeyC\"" gives
// button = "KeyC", while "{ KeyC = {} }" gives an inline table. As the flags are valid, an error
// can come only from the button.
std::string binding_with_button(std::string_view button) {
    return "[kb_pick_document]\n" + std::string(FLAGS) + "button = " + std::string(button) + "\n";
}

// Each text breaks one rule and names the message a user would see. The messages are part of the
// behaviour: they tell apart a wrong type, a value out of range, a missing field and an unknown
// name.
TEST(SettingsRead, RejectsBadValuesWithTheirMessages) {
    struct Case {
        std::string toml;
        // The start of the error detail, without the key and position that follow it.
        std::string message;
    };
    // A variant may be a string or a table with exactly one key, whose value must be empty unless
    // the variant has a payload. Records may be tables or arrays, and an array that is too short
    // is reported with its length. Integers are tried one past their type: 256 for u8, 65536 for
    // u16 and 4294967296 for u32. A date counts as a map without the wanted fields, so the first
    // required field is reported missing. Of two missing fields, as with alt and button, the
    // earlier one is named.
    const Case cases[]{
        // enumerations
        {"ui_scaling = \"x150\"",
         "unknown variant `x150`, expected one of `X100`, `X125`, `X150`, `X175`, `X200`, `X225`, "
         "`X250`, `X275`, `X300`, `X325`, `X350`, `X375`, `X400`"},
        {"ui_scaling = {}", "wanted exactly 1 element, found 0 elements"},
        {"ui_scaling = { X150 = {}, X200 = {} }", "wanted exactly 1 element, more than 1 element"},
        {"ui_scaling = 150", "wanted string or table"},
        {"default_mouse_mode = \"Drag\"", "unknown variant `Drag`, expected `Select` or `Pan`"},
        {"transparency_mode = { Full = 1 }", "expected table, found integer"},
        {"transparency_mode = { Full = \"x\" }", "expected table, found string"},
        {"transparency_mode = { Full = { a = 1 } }", "expected empty table"},
        {"transparency_mode = { Full = [1] }", "expected empty table"},
        {"[[transparency_mode.Full]]\na = 1", "expected empty array"},
        // colours
        {"background_color = [25, 25]", "invalid length 2, expected struct Srgb with 3 elements"},
        {"text_selection_color = [1, 2, 3]", "invalid length 3, expected struct Srgba with 4 elements"},
        {"text_selection_color = { red = 1, green = 2, blue = 3 }", "missing field `alpha`"},
        {"background_color = { red = 256, green = 0, blue = 0 }", "invalid value: integer `256`, expected u8"},
        {"background_color = { red = -1, green = 0, blue = 0 }", "invalid value: integer `-1`, expected u8"},
        {"background_color = { red = 25.0, green = 0, blue = 0 }",
         "invalid type: floating point `25.0`, expected u8"},
        {"background_color = \"grey\"", "invalid type: string \"grey\", expected struct Srgb"},
        {"background_color = true", "invalid type: boolean `true`, expected struct Srgb"},
        {"background_color = 1979-05-27", "missing field `red`"},
        // scalars
        {"screen_dpi = \"96\"", "invalid type: string \"96\", expected f32"},
        {"screen_dpi = [96]", "invalid type: sequence, expected f32"},
        {"desired_glyph_size = 4294967296", "invalid value: integer `4294967296`, expected u32"},
        {"desired_glyph_size = 1.5", "invalid type: floating point `1.5`, expected u32"},
        {"max_recent_files = -1", "invalid value: integer `-1`, expected u64"},
        {"max_recent_files = { a = 1 }", "invalid type: map, expected u64"},
        {"start_in_dark_mode = 1", "invalid type: integer `1`, expected a boolean"},
        // key combinations
        {"[kb_pick_document]\ncontrol = true\nalt = false\nshift = false\nbutton = \"KeyO\"",
         "missing field `mac_cmd`"},
        {"[kb_pick_document]\ncontrol = true\nshift = false\nmac_cmd = false", "missing field `alt`"},
        {binding_with_button("\"keyc\""), unknown_button("keyc")},
        {binding_with_button("\"Tab\""), unknown_button("Tab")},
        {binding_with_button("\"MouseOther\""), "invalid type: unit variant, expected newtype variant"},
        {binding_with_button("{ MouseOther = 65536 }"), "invalid value: integer `65536`, expected u16"},
        {binding_with_button("{ MouseOther = -1 }"), "invalid value: integer `-1`, expected u16"},
        {binding_with_button("{ MouseOther = \"4\" }"), "invalid type: string \"4\", expected u16"},
        {binding_with_button("{ KeyC = 1 }"), "expected table, found integer"},
        {binding_with_button("{ KeyC = 2.5 }"), "expected table, found float"},
        {binding_with_button("{ KeyC = true }"), "expected table, found boolean"},
        {binding_with_button("{ KeyC = 1979-05-27 }"), "expected table, found datetime"},
        {binding_with_button("{ KeyC = [1] }"), "expected empty table"},
        {binding_with_button("{ KeyC = { a = 1 } }"), "expected empty table"},
        {binding_with_button("{}"), "wanted exactly 1 element, found 0 elements"},
        {binding_with_button("{ KeyC = {}, KeyD = {} }"), "wanted exactly 1 element, more than 1 element"},
        {binding_with_button("5"), "wanted string or table"},
        {binding_with_button("[\"KeyC\"]"), "wanted string or table"},
        {binding_with_button("\"Unidentified\""), "invalid type: unit variant, expected newtype variant"},
        {binding_with_button("{ Unidentified = \"Windows\" }"),
         "invalid type: unit variant, expected newtype variant"},
        {binding_with_button("{ Unidentified = \"Linux\" }"),
         "unknown variant `Linux`, expected one of `Unidentified`, `Android`, `MacOS`, `Windows`, `Xkb`"},
        {binding_with_button("{ Unidentified = { Windows = 65536 } }"),
         "invalid value: integer `65536`, expected u16"},
        {binding_with_button("{ Unidentified = { Xkb = 4294967296 } }"),
         "invalid value: integer `4294967296`, expected u32"},
        {binding_with_button("{ Unidentified = { Android = \"a\" } }"),
         "invalid type: string \"a\", expected u32"},
        {binding_with_button("{ Unidentified = { Unidentified = 1 } }"), "expected table, found integer"},
        {"kb_pick_document = [true, false, false, false]",
         "invalid length 4, expected struct Keybinding with 5 elements"},
        {"kb_pick_document = \"Ctrl+O\"", "invalid type: string \"Ctrl+O\", expected struct Keybinding"},
        {"kb_pick_document = 1979-05-27T07:32:00Z", "missing field `control`"},
        {"[kb_pick_document]\ncontrol = 1\nalt = false\nshift = false\nmac_cmd = false\nbutton = \"KeyO\"",
         "invalid type: integer `1`, expected a boolean"},
    };
    for (const Case& c : cases) {
        const auto read = parse_settings_text(c.toml);
        // Stops the test here if the text was accepted, since error() below may only be used on a
        // failed result.
        ASSERT_FALSE(read) << c.toml;
        EXPECT_EQ(read.error().kind, utils::FileErrorKind::Deserialization) << c.toml;
        const std::string& detail = read.error().detail;
        // The added space marks the end of the message, because the key and position come after
        // it. Without it, an expected "expected table" would also match "expected table, found
        // integer".
        EXPECT_TRUE(detail.starts_with(c.message + " ")) << c.toml << "\n  got: " << detail
                                                          << "\n  wanted: " << c.message;
    }
}

// The other rejection test compares only the start of the detail; here the rest is checked too.
TEST(SettingsRead, ErrorsNameTheKeyPathAndPosition) {
    // The bad value sits on the fifth line, counting the blank one, and "green = " takes eight
    // characters, so 300 starts at column 9. Both numbers count from 1, and the column is that of
    // the value, not of the key. The integer 96 for a float field is accepted and must not be
    // reported first.
    const auto read = parse_settings_text("screen_dpi = 96\n\n[background_color]\nred = 1\ngreen = 300\nblue = 1\n");
    ASSERT_FALSE(read);
    EXPECT_EQ(read.error().text(),
              "(Deserialization) invalid value: integer `300`, expected u8 for key "
              "`background_color.green` at line 5, column 9");
    // The first bad entry in the file is the one reported.
    const auto first = parse_settings_text("max_error = \"a\"\nfit_margin = \"b\"\n");
    ASSERT_FALSE(first);
    // Both entries have the wrong type, and only the key of the earlier one may be named. The rest
    // of the message is left open.
    EXPECT_NE(first.error().detail.find("`max_error`"), std::string::npos) << first.error().detail;
    const auto syntax = parse_settings_text("screen_dpi = = 1");
    ASSERT_FALSE(syntax);
    // Broken syntax has the same error kind as a bad value, so callers need not tell them apart.
    // The wording comes from the TOML parser and is not checked.
    EXPECT_EQ(syntax.error().kind, utils::FileErrorKind::Deserialization);
}

// Covers the other spellings a user may write by hand, beside the ones the writer produces. Values
// are checked as parsed, before sanitize_settings changes them, which is why Metal and an infinite
// dpi are still there.
TEST(SettingsRead, AcceptsEveryDocumentedForm) {
    struct Case {
        std::string toml;
        // A predicate in place of a whole expected record lets each case check just the field it
        // is about.
        std::function<bool(const AppSettings&)> holds;
    };
    const AppSettings defaults;
    // The same binding is written in three ways below, as an inline table, as an array and as a
    // section with a table for the button. One check for all of them shows that they mean the
    // same.
    const auto ctrl_c = [](const Keybinding& b) {
        return b == Keybinding{true, false, false, false, KeybindingButton::key(ButtonKind::KeyC)};
    };
    // Names are case-sensitive and unknown keys are ignored, so UI_SCALING leaves the default in
    // place. Extra parts are ignored too: an alpha for a colour without one, a fourth array
    // element, a sixth element in a binding. Arrays go by position, while tables may list their
    // fields in any order. An empty table or empty array both stand for a variant without payload.
    // 1e300 is a valid double but too large for a float, so it becomes infinity and not an error.
    const Case cases[]{
        {"", [&](const AppSettings& s) { return s == defaults; }},
        {"ui_scaling = \"X150\"", [](const AppSettings& s) { return s.ui_scaling == UiScaling::X150; }},
        {"ui_scaling = { X150 = {} }", [](const AppSettings& s) { return s.ui_scaling == UiScaling::X150; }},
        {"ui_scaling = { X150 = [] }", [](const AppSettings& s) { return s.ui_scaling == UiScaling::X150; }},
        {"[transparency_mode.Full]", [](const AppSettings& s) { return s.transparency_mode == TransparencyMode::Full; }},
        {"transparency_mode = \"Off\"", [](const AppSettings& s) { return s.transparency_mode == TransparencyMode::Off; }},
        {"graphics_backend = \"Metal\"", [](const AppSettings& s) { return s.graphics_backend == GraphicsBackend::Metal; }},
        {"background_color = { red = 25, green = 26, blue = 27, alpha = 7 }",
         [](const AppSettings& s) { return s.background_color == Srgb{25, 26, 27}; }},
        {"background_color = [25, 26, 27, 99]", [](const AppSettings& s) { return s.background_color == Srgb{25, 26, 27}; }},
        {"[text_selection_color]\nalpha = 4\nblue = 3\ngreen = 2\nred = 1",
         [](const AppSettings& s) { return s.text_selection_color == Srgba{1, 2, 3, 4}; }},
        {"screen_dpi = 96", [](const AppSettings& s) { return s.screen_dpi == 96.0F; }},
        {"screen_dpi = 1e300", [](const AppSettings& s) { return std::isinf(s.screen_dpi); }},
        {"max_transparent_items = 9223372036854775807",
         [](const AppSettings& s) { return s.max_transparent_items == 9223372036854775807ULL; }},
        {"UI_SCALING = \"X200\"\nnote = { any = [1, \"x\"] }\n[unknown]\na = 1",
         [&](const AppSettings& s) { return s == defaults; }},
        {"kb_copy_selected_text = { control = true, alt = false, shift = false, mac_cmd = false, button = \"KeyC\" }",
         [&](const AppSettings& s) { return ctrl_c(s.kb_copy_selected_text); }},
        {"kb_copy_selected_text = [true, false, false, false, \"KeyC\", \"ignored\"]",
         [&](const AppSettings& s) { return ctrl_c(s.kb_copy_selected_text); }},
        {"[kb_copy_selected_text]\nnote = \"mine\"\n" + std::string(FLAGS) + "button = { KeyC = {} }",
         [&](const AppSettings& s) { return ctrl_c(s.kb_copy_selected_text); }},
        {"[kb_show_find]\n" + std::string(FLAGS) + "[kb_show_find.button]\nMouseOther = 65535",
         [](const AppSettings& s) { return s.kb_show_find.button == KeybindingButton::mouse_other(65535); }},
        {"[kb_show_find]\ncontrol = true\nalt = true\nshift = true\nmac_cmd = true\nbutton = \"Pause\"",
         [](const AppSettings& s) {
             return s.kb_show_find == Keybinding{true, true, true, true, KeybindingButton::key(ButtonKind::Pause)};
         }},
    };
    for (const Case& c : cases) {
        const auto read = parse_settings_text(c.toml);
        // Ends the test at the first text that is refused, as the predicate below needs a record.
        // The error text is built only in that case.
        ASSERT_TRUE(read) << c.toml << "\n  " << read.error().text();
        EXPECT_TRUE(c.holds(*read)) << c.toml;
    }
    // Key order does not matter.
    EXPECT_EQ(*parse_settings_text("fit_margin = 0.5\nstart_in_dark_mode = true"),
              *parse_settings_text("start_in_dark_mode = true\nfit_margin = 0.5"));
}

// Parsing accepts these values as they are, and sanitize_settings then corrects them without
// reporting an error. Anyone who calls parse_settings_text directly has to run this second step
// too.
TEST(SettingsRead, NormalisationBringsValuesIntoRange) {
    struct Case {
        std::string toml;
        std::function<bool(const AppSettings&)> holds;
    };
    const AppSettings defaults;
    // Finite numbers move to the nearest limit: 1000 recent files become 256, and a glyph size of
    // 8 becomes 16 while 500 becomes 192. Infinity and NaN have no useful nearest limit, so the
    // dpi becomes 96 for both, and a rotation step of -inf becomes 30. A batch size of 5000000
    // shows that a large value is not always cut. Metal is replaced by Vulkan but Dx12 is kept. A
    // binding on Escape falls back to the default of that same action, even when control and alt
    // are held with it.
    const Case cases[]{
        {"max_recent_files = 1000", [](const AppSettings& s) { return s.max_recent_files == 256; }},
        {"keybindings_pan_step = 0", [](const AppSettings& s) { return s.keybindings_pan_step == 1; }},
        {"keybindings_pan_step = 100001", [](const AppSettings& s) { return s.keybindings_pan_step == 100000; }},
        {"find_context_length = 5000", [](const AppSettings& s) { return s.find_context_length == 1024; }},
        {"desired_glyph_size = 8", [](const AppSettings& s) { return s.desired_glyph_size == 16; }},
        {"desired_glyph_size = 500", [](const AppSettings& s) { return s.desired_glyph_size == 192; }},
        {"screen_dpi = 0.5", [](const AppSettings& s) { return s.screen_dpi == 1.0F; }},
        {"screen_dpi = inf", [](const AppSettings& s) { return s.screen_dpi == 96.0F; }},
        {"screen_dpi = nan", [](const AppSettings& s) { return s.screen_dpi == 96.0F; }},
        {"max_error = 2.0", [](const AppSettings& s) { return s.max_error == 0.5F; }},
        {"max_error = 0.0", [](const AppSettings& s) { return s.max_error == 0.001F; }},
        {"keybindings_rotation_step = -inf", [](const AppSettings& s) { return s.keybindings_rotation_step == 30.0F; }},
        {"mouse_scroll_factor = 1000", [](const AppSettings& s) { return s.mouse_scroll_factor == 100.0F; }},
        {"fit_margin = -1", [](const AppSettings& s) { return s.fit_margin == 0.0F; }},
        {"annotations_highlight_selected_thickness = 41", [](const AppSettings& s) {
             return s.annotations_highlight_selected_thickness == 40.0F; }},
        {"max_edges_per_solid_batch = 5000000", [](const AppSettings& s) { return s.max_edges_per_solid_batch == 5000000; }},
        {"graphics_backend = \"Metal\"", [](const AppSettings& s) { return s.graphics_backend == GraphicsBackend::Vulkan; }},
        {"graphics_backend = \"Dx12\"", [](const AppSettings& s) { return s.graphics_backend == GraphicsBackend::Dx12; }},
        {"[kb_toggle_fullscreen]\ncontrol = false\nalt = false\nshift = false\nmac_cmd = false\nbutton = \"Escape\"",
         [&](const AppSettings& s) { return s.kb_toggle_fullscreen == defaults.kb_toggle_fullscreen; }},
        {"[kb_show_find]\ncontrol = true\nalt = true\nshift = false\nmac_cmd = false\nbutton = \"Escape\"",
         [&](const AppSettings& s) { return s.kb_show_find == defaults.kb_show_find; }},
        {"", [&](const AppSettings& s) {
             // Compares the bits because this default is not the float nearest to 7.27 but two
             // steps above it, about 7.2700009, so a tidied literal 7.27F would fail here. The
             // second half shows that the defaults are already within their limits: normalising
             // them changes nothing.
             return std::bit_cast<std::uint32_t>(s.mouse_zoom_factor_alternate) == 0x40e8a3d9U && s == defaults; }},
    };
    for (const Case& c : cases) {
        // Not const, unlike in the tests above, because sanitize_settings changes the record in
        // place.
        auto read = parse_settings_text(c.toml);
        ASSERT_TRUE(read) << c.toml;
        sanitize_settings(*read);
        EXPECT_TRUE(c.holds(*read)) << c.toml;
    }
}

}  // namespace
}  // namespace qx::core::settings
