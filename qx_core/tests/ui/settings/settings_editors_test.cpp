// The settings panel's editors: stored values clamped when drawn, typed and dragged values,
// the recent-files limit that applies only when its field lets go, combo boxes, the mouse-mode
// buttons and the colour buttons.

#include "settings/recent_files_plugin.hpp"
#include "settings/settings_file.hpp"
#include "settings_harness.hpp"
#include "test_support.hpp"

#include <gtest/gtest.h>

#include <limits>

namespace qx::core::ui {
namespace {

using settings::AppSettings;
using testing::SettingsHarness;

// Index into layout().panel_buttons, so it has to follow the order in which the panel lists its
// buttons.
constexpr std::size_t SAVE_BUTTON = 0;
constexpr std::uint64_t U64_MAX = std::numeric_limits<std::uint64_t>::max();
// One more than the largest signed 64-bit integer. The unsigned limits below are expected to stop
// at this minus one.
constexpr std::uint64_t TWO_TO_63 = 9223372036854775808ULL;

// Numbers of every width go through long double, which holds a 64-bit integer exactly.
void set_number(AppSettings& settings, std::string_view key, long double value) {
    settings::for_each_setting(settings, [&](std::string_view k, auto& field) {
        using T = std::remove_reference_t<decltype(field)>;
        // bool counts as arithmetic and has to be excluded by name. For the remaining types the
        // branch is discarded at compile time, since a colour or a keybinding has no cast from a
        // number.
        if constexpr (std::is_arithmetic_v<T> && !std::is_same_v<T, bool>) {
            // A key that matches no number changes nothing and gives no error.
            if (k == key) field = static_cast<T>(value);
        }
    });
}

// Gives -1 when no numeric field has this key. No case expects a negative value, so a misspelt key
// fails its comparison.
long double number(const AppSettings& settings, std::string_view key) {
    long double value = -1;
    settings::for_each_setting(settings, [&](std::string_view k, const auto& field) {
        using T = std::remove_cvref_t<decltype(field)>;
        if constexpr (std::is_arithmetic_v<T> && !std::is_same_v<T, bool>) {
            if (k == key) value = static_cast<long double>(field);
        }
    });
    return value;
}

// Expected fractions are written as float literals because the comparison is exact: 0.001F widened
// to long double is not the same number as 0.001L.
struct NumberCase {
    std::string_view key;
    long double given;
    long double stored;  // as the field's type holds it
};

// The values are written straight into the settings, past the editors, so drawing the row is the
// only thing that can bring them into range.
TEST(SettingsEditors, StoredValuesOutOfRangeAreClampedWhenDrawn) {
    const NumberCase cases[]{
        {"desired_glyph_size", 8, 16},
        {"desired_glyph_size", 500, 192},
        {"max_error", 0.0001L, 0.001F},
        {"max_error", 0.9L, 0.5F},
        {"max_recent_files", 300, 256},
        {"screen_dpi", 0, 1},
        {"screen_dpi", 70000, 65535},
        {"keybindings_pan_step", 0, 1},
        {"keybindings_zoom_step", 1.0L, 1.01F},   // 0 % below the field's 1 %
        {"keybindings_zoom_step", 10.5L, 10.5F},  // 950 % is in range: untouched
        {"keybindings_rotation_step", 400, 359.9F},
        {"mouse_zoom_factor_alternate", 0, 0.01F},
        {"find_context_length", 5000, 1024},
        {"annotations_highlight_hovered_thickness", 0.5L, 1},
        {"annotations_highlight_selected_thickness", 100, 40},
        {"fill_margin", 1.5L, 0.99F},
        {"max_transparent_items", static_cast<long double>(U64_MAX), TWO_TO_63 - 1},
        {"max_edges_per_solid_batch", static_cast<long double>(TWO_TO_63), TWO_TO_63 - 1},
        {"max_edges_per_line_batch", static_cast<long double>(TWO_TO_63 - 1), TWO_TO_63 - 1},
    };
    SettingsHarness ui;
    ui.open_panel();
    for (const NumberCase& c : cases) {
        SCOPED_TRACE(std::string(c.key) + " " + std::to_string(static_cast<double>(c.given)));
        // Starts each case from the defaults, so that the value under test is the only one that
        // differs from the saved settings.
        ui.settings() = AppSettings{};
        set_number(ui.settings(), c.key, c.given);
        ui.frame();
        // One frame is enough to clamp the stored value itself, not just the text shown: 500 for
        // desired_glyph_size is already 192 here.
        EXPECT_EQ(number(ui.settings(), c.key), c.stored);
        ui.frame();
        // The buttons are checked a frame after the clamp. The clamped value still differs from
        // the saved one, so it counts as an unsaved change that can be saved or discarded.
        EXPECT_TRUE(ui.layout().panel_buttons[SAVE_BUTTON].enabled);
        EXPECT_TRUE(ui.row(c.key).discard.enabled);
    }
}

TEST(SettingsEditors, AFileOutOfRangeLoadsSanitisedWithNothingToSave) {
    testing::TempDir temp;
    const auto path = temp.path() / "Settings.toml";
    testing::write_file(path, "desired_glyph_size = 500\nfind_context_length = 5000\nkeybindings_zoom_step = 1.0\n");
    SettingsHarness ui;
    // Both copies get the same loaded values. If loading kept the 500, the first draw would clamp
    // the current copy to 192, the saved copy would stay at 500, and Save would light up with
    // nothing edited by the user.
    ui.settings() = ui.saved() = settings::load_settings_at(path);
    ui.open_panel();
    EXPECT_EQ(ui.settings(), ui.saved());
    EXPECT_FALSE(ui.layout().panel_buttons[SAVE_BUTTON].enabled);
}

// The text is in the units the field shows and the stored number in those of the setting: "25"
// percent is typed for a zoom factor of 1.25.
struct TypedCase {
    std::string_view key;
    std::string_view text;
    long double stored;
};

TEST(SettingsEditors, TypedValuesApplyWhileTypingAndAreClamped) {
    const TypedCase cases[]{
        {"keybindings_zoom_step", "25", 1.25F},
        {"keybindings_zoom_step", "1000", 10.0F},
        {"keybindings_rotation_step", "400", 359.9F},
        {"mouse_pan_factor", "0", 0.01F},
        {"screen_dpi", "300", 300},
        {"keybindings_pan_step", "0", 1},
        {"find_context_length", "77", 77},
        {"desired_glyph_size", "64", 64},
    };
    SettingsHarness ui;
    ui.open_panel();
    for (const TypedCase& c : cases) {
        SCOPED_TRACE(std::string(c.key) + " " + std::string(c.text));
        ui.settings() = AppSettings{};
        // Lets the fields pick up the reset values before the next text is typed.
        ui.settle();
        ui.type_into(c.key, c.text);
        // Checked twice: while the field is still active, to show that typing applies at once, and
        // after it lets go, to show that the clamped value is not replaced by the raw text.
        EXPECT_EQ(number(ui.settings(), c.key), c.stored);  // before the field lets go
        ui.click_away();
        EXPECT_EQ(number(ui.settings(), c.key), c.stored);
    }
}

// The pull of 3000 points overshoots every range here. At 0.25 per point, find_context_length
// would go from 12 to far below zero, so an unsigned setting has to stop at its bottom and not
// wrap round to a huge number.
TEST(SettingsEditors, DraggingBelowTheRangeGivesItsBottom) {
    const NumberCase cases[]{
        {"max_transparent_items", 64, 0},
        {"find_context_length", 12, 0},
        {"max_recent_files", 40, 0},
        {"keybindings_pan_step", 300, 1},
        {"desired_glyph_size", 32, 16},
    };
    SettingsHarness ui;
    ui.open_panel();
    for (const NumberCase& c : cases) {
        SCOPED_TRACE(c.key);
        set_number(ui.settings(), c.key, c.given);
        ui.settle();
        ui.drag(ui.row(c.key).editor.at(0), -3000.0F);
        EXPECT_EQ(number(ui.settings(), c.key), c.stored);
    }
}

// The drag is scripted by hand because the pointer has to move one point per frame, with a look at
// the setting in the middle of it.
TEST(SettingsEditors, SlowDragsOfAnIntegerAddUpTheirFractions) {
    SettingsHarness ui;
    ui.open_panel();
    const ImVec2 start = ui.row("find_context_length").editor.at(0).GetCenter();
    ui.point_at(start);
    // A frame with the pointer resting on the field comes first, so that the press lands on an
    // item already hovered.
    ui.frame();
    ui.gui_input(gui::PointerButton{ImGuiMouseButton_Left, true});
    ui.frame();
    ui.point_at(ImVec2(start.x + 10, start.y));  // past the drag threshold
    ui.frame();
    // Taken after the jump past the threshold, so whatever that jump added is left out of the sum.
    const std::uint64_t after_threshold = ui.settings().find_context_length;
    for (int i = 1; i <= 8; ++i) {  // 1 point per frame at 0.25 per point: 2 steps
        ui.point_at(ImVec2(start.x + 10 + static_cast<float>(i), start.y));
        ui.frame();
    }
    ui.gui_input(gui::PointerButton{ImGuiMouseButton_Left, false});
    ui.frame();
    // Eight frames of 0.25 make 2. If each frame's share were rounded on its own, every one would
    // become 0 and the value would never move.
    EXPECT_EQ(ui.settings().find_context_length, after_threshold + 2);
}

TEST(SettingsEditors, RecentFilesLimitAppliesWhenItsFieldLetsGo) {
    SettingsHarness ui;
    settings::RecentFiles recent;
    for (int i = 0; i < 40; ++i) recent.files.push_back(settings::recent_file_from_path("/docs/" + std::to_string(i) + ".pdf"));
    recent.limit = 40;
    ui.app.insert_resource(std::move(recent));
    // With this system running in each frame's PostUpdate, a limit that dropped to 5 for a single
    // frame would cut the list for good. That makes the list's length a witness for values that
    // the setting held only briefly.
    ui.app.add_systems(engine::PostUpdate{}, settings::update_recent_files);
    ui.open_panel();
    auto entries = [&] { return ui.app.world().resource<settings::RecentFiles>().files.size(); };

    // 300 and Escape: the old value stays.
    ui.type_into("max_recent_files", "300");
    // Unlike the other number fields, typing alone leaves the setting as it was.
    EXPECT_EQ(ui.settings().max_recent_files, 40U);
    ui.press_escape();
    ui.frame();
    ui.settle();
    EXPECT_EQ(ui.settings().max_recent_files, 40U);
    // The Escape that abandons the edit is used up by the field and does not close the panel as
    // well.
    EXPECT_TRUE(ui.state().settings.open);

    // 300 and focus loss: the top of the range.
    ui.type_into("max_recent_files", "300");
    ui.click_away();
    EXPECT_EQ(ui.settings().max_recent_files, 256U);

    // 5, then 0: nothing in between cuts the list.
    ui.settings().max_recent_files = 40;
    // The setting was written directly, so the field gets time to show 40 before it is typed into.
    ui.settle();
    ui.type_into("max_recent_files", "5");
    EXPECT_EQ(ui.settings().max_recent_files, 40U);
    EXPECT_EQ(entries(), 40U);
    // The field is still active, so the digit joins the 5 already there and the text reads 50.
    ui.gui_input(gui::TextTyped{"0"});
    ui.frames(2);
    EXPECT_EQ(ui.settings().max_recent_files, 40U);
    EXPECT_EQ(entries(), 40U);
    ui.click_away();
    EXPECT_EQ(ui.settings().max_recent_files, 50U);
    // The new limit of 50 is above the 40 entries, so applying it removes none.
    EXPECT_EQ(entries(), 40U);
}

TEST(SettingsEditors, ShownAndStoredFormsOfPercentages) {
    EXPECT_EQ(margin_percent(0.25F), 25.0F);
    EXPECT_EQ(margin_fraction(25.0F), 0.25F);
    // Rounded because 0.01 has no exact float form, so its percentage may miss 1 by a hair.
    EXPECT_EQ(std::round(margin_percent(0.01F)), 1.0F);
    EXPECT_EQ(margin_fraction(99.0F), 0.99F);
    EXPECT_EQ(zoom_step_percent(1.5F), 50.0F);
    EXPECT_EQ(zoom_step_factor(25.0F), 1.25F);
    // The factor would be 11 but is capped at 10, which is why the next line gives 900 percent and
    // not 1000. At the other end, 0 percent is raised to the smallest step, 1.01.
    EXPECT_EQ(zoom_step_factor(1000.0F), 10.0F);
    EXPECT_EQ(zoom_step_percent(10.0F), 900.0F);
    EXPECT_EQ(zoom_step_factor(0.0F), 1.01F);
}

// Each drag runs far past the slider's end. The top is 0.99 and not 1, the same limit that drawing
// puts on fill_margin, and the bottom is a true 0.
TEST(SettingsEditors, MarginSliderEndsAt99Percent) {
    SettingsHarness ui;
    ui.open_panel();
    for (std::string_view key : {"fit_margin", "find_match_margin", "annotations_selection_margin"}) {
        SCOPED_TRACE(key);
        ui.drag(ui.row(key).editor.at(0), 3000.0F);
        EXPECT_EQ(number(ui.settings(), key), 0.99F);
        ui.drag(ui.row(key).editor.at(0), -3000.0F);
        EXPECT_EQ(number(ui.settings(), key), 0.0F);
    }
}

// Opens the combo of `key`; its choices follow the button in the row's editor list.
const SettingRowPlace& open_combo(SettingsHarness& ui, std::string_view key) {
    ui.click(ui.row(key).editor.at(0));
    // The extra frame gives the drop-down time to be laid out, so that its choices are in the
    // row's editor list.
    ui.frame();
    return ui.row(key);
}

// The open drop-down scrolled until its choice `index` shows whole.
ImRect choice_in_view(SettingsHarness& ui, std::string_view key, std::size_t index) {
    // Scrolling moves the choices, so the rectangle is read afresh each round. The bound of 20
    // keeps a choice that never fits from hanging the test.
    for (int i = 0; i < 20; ++i) {
        const ImRect choice = ui.row(key).editor.at(1 + index);
        ui.context().make_current();
        for (ImGuiWindow* window : ImGui::GetCurrentContext()->Windows) {
            if (!window->Active || (window->Flags & ImGuiWindowFlags_Popup) == 0) continue;
            if (window->InnerClipRect.Contains(choice)) return choice;
            // The wheel acts on the window under the pointer, so the pointer goes to the middle of
            // the drop-down first.
            ui.point_at(window->InnerClipRect.GetCenter());
            // A choice that starts below the top edge of the visible part is cut off at the
            // bottom, so the list scrolls down; otherwise it scrolls up.
            ui.gui_input(gui::WheelScrolled{0.0F, choice.Min.y > window->InnerClipRect.Min.y ? -1.0F : 1.0F});
            ui.frames(2);
        }
    }
    return ui.row(key).editor.at(1 + index);
}

TEST(SettingsEditors, ComboChoices) {
    SettingsHarness ui;
    ui.open_panel();
    // The current choice changes nothing, and the drop-down closes.
    ui.click(open_combo(ui, "ui_scaling").editor.at(1));
    ui.frame();
    EXPECT_EQ(ui.settings(), AppSettings{});
    // Only the combo button is left in the list, which is how a closed drop-down is told from an
    // open one.
    EXPECT_EQ(ui.row("ui_scaling").editor.size(), 1U);
    EXPECT_FALSE(ui.layout().panel_buttons[SAVE_BUTTON].enabled);

    // The 13 scales.
    for (std::size_t i = 13; i-- > 0;) {
        const SettingRowPlace& row = open_combo(ui, "ui_scaling");
        // The button and its 13 choices.
        ASSERT_EQ(row.editor.size(), 14U);
        ui.click(choice_in_view(ui, "ui_scaling", i));
        // A new scale resizes the whole panel, so the layout has to come to rest before the next
        // row is looked up and clicked.
        ui.settle();
        EXPECT_EQ(static_cast<std::size_t>(ui.settings().ui_scaling), i);
        // Index 0 reads "100%", index 4 "200%" and index 12 "400%".
        EXPECT_EQ(ui.row("ui_scaling").shown, std::to_string(100 + 25 * i) + "%");
    }

    // Metal is shown but offered by neither choice.
    ui.settings().graphics_backend = settings::GraphicsBackend::Metal;
    ui.frame();
    EXPECT_EQ(ui.row("graphics_backend").shown, "Metal");
    const SettingRowPlace& backend = open_combo(ui, "graphics_backend");
    ASSERT_EQ(backend.editor.size(), 3U);
    ui.click(backend.editor.at(2));
    EXPECT_EQ(ui.settings().graphics_backend, settings::GraphicsBackend::Dx12);
    ui.frame();
    EXPECT_EQ(ui.row("graphics_backend").shown, "DX12");
}

TEST(SettingsEditors, UiScalingTakesEffectOneFrameLater) {
    SettingsHarness ui;
    ui.open_panel();
    const float text_height = ui.row("screen_dpi").label.GetHeight();
    open_combo(ui, "ui_scaling");
    // Index 4 is 100 + 25 * 4 = 200 percent, hence the doubled label height at the end.
    ui.click(choice_in_view(ui, "ui_scaling", 4));
    EXPECT_EQ(ui.settings().ui_scaling, settings::UiScaling::X200);
    EXPECT_EQ(ui.row("screen_dpi").label.GetHeight(), text_height);  // the frame of the choice
    ui.frame();
    // A pixel of leeway, since the font's height at the new scale need not be exactly twice the
    // old one.
    EXPECT_NEAR(ui.row("screen_dpi").label.GetHeight(), 2 * text_height, 1.0F);
}

TEST(SettingsEditors, TheFourCentringCombosOpenApart) {
    constexpr std::string_view KEYS[]{"find_match_horizontal_centering", "find_match_vertical_centering",
                                      "annotations_selection_horizontal_centering", "annotations_selection_vertical_centering"};
    SettingsHarness ui;
    ui.open_panel();
    for (std::string_view opened : KEYS) {
        SCOPED_TRACE(opened);
        open_combo(ui, opened);
        // The opened combo lists its button and three choices, the others just their button.
        // Combos that shared an ImGui id would open together and show 4 in more than one row.
        for (std::string_view key : KEYS) EXPECT_EQ(ui.row(key).editor.size(), key == opened ? 4U : 1U) << key;
        EXPECT_EQ(ui.row(opened).shown, "If Not Visible");
        ui.press_escape();
        ui.frames(2);
        EXPECT_EQ(ui.row(opened).editor.size(), 1U);
    }
    ui.click(open_combo(ui, KEYS[3]).editor.at(3));  // "Never"
    EXPECT_EQ(ui.settings().annotations_selection_vertical_centering, settings::CenteringMode::Never);
    // The matching combo of the other section keeps its value, so the choice reached only the row
    // it was made in.
    EXPECT_EQ(ui.settings().find_match_vertical_centering, settings::CenteringMode::WhenHidden);
}

// The width of the tooltip shown after the pointer rested on `rect`, less its margins.
float tooltip_text_width(SettingsHarness& ui, ImRect rect) {
    ui.point_at(rect.GetCenter());
    // Tooltips appear after the pointer has rested for a while, and 90 frames outlast that delay.
    ui.frames(90);
    ui.context().make_current();
    for (ImGuiWindow* window : ImGui::GetCurrentContext()->Windows) {
        if (window->Active && (window->Flags & ImGuiWindowFlags_Tooltip) != 0) {
            // The window is as wide as its text plus the padding on both sides. Tests compare this
            // width with that of the expected text, since the draw list holds glyph shapes and not
            // the string.
            return window->Size.x - 2 * window->WindowPadding.x;
        }
    }
    // No tooltip was found. No expected text is 0 wide, so the comparison fails.
    return 0.0F;
}

float text_width(SettingsHarness& ui, std::string_view text) {
    // CalcTextSize measures with the font of the current ImGui context, so the harness's own
    // context has to be the current one.
    ui.context().make_current();
    return ImGui::CalcTextSize(text.data(), text.data() + text.size()).x;
}

TEST(SettingsEditors, MouseModeButtonsAndTooltips) {
    SettingsHarness ui;
    ui.open_panel();
    ui.click(ui.row("default_mouse_mode").editor.at(1));
    EXPECT_EQ(ui.settings().default_mouse_mode, settings::MouseMode::Pan);
    ui.click(ui.row("default_mouse_mode").reset.rect);
    EXPECT_EQ(ui.settings().default_mouse_mode, settings::MouseMode::Select);

    EXPECT_EQ(tooltip_text_width(ui, ui.row("default_mouse_mode").editor.at(0)), text_width(ui, "Select Mode"));
    EXPECT_EQ(tooltip_text_width(ui, ui.row("default_mouse_mode").editor.at(1)), text_width(ui, "Pan Mode"));
    EXPECT_EQ(tooltip_text_width(ui, ui.row("default_mouse_mode").label), text_width(ui, "The mode that is selected upon launch"));
    // Relies on the line before it, which left the pointer resting on the row's label.
    EXPECT_EQ(ui.context().cursor(), gui::GuiCursor::Help);

    // Descriptions that name their section's target.
    const std::pair<std::string_view, std::string_view> descriptions[]{
        {"annotations_selection_vertical_centering", "When an annotation is selected, should it be centered vertically in the window?"},
        {"find_match_margin", "When a match is selected, how much space to leave between the match and the window's edge, as a "
                              "percentage of the window's size"},
        {"find_match_maintain_zoom", "Should the current zoom be preserved when a match is selected?"},
    };
    for (const auto& [key, text] : descriptions) {
        EXPECT_EQ(tooltip_text_width(ui, ui.row(key).label), text_width(ui, text)) << key;
    }
}

// True for a popup of any kind, so an open combo would count as well. The tests here open nothing
// but the colour picker.
bool picker_open(SettingsHarness& ui) {
    ui.context().make_current();
    return ImGui::GetCurrentContext()->OpenPopupStack.Size > 0;
}

TEST(SettingsEditors, ColourChannelsRoundTripThroughAnOpenPicker) {
    SettingsHarness ui;
    ui.open_panel();
    // Opened and closed unchanged: nothing is written.
    ui.click(ui.row("text_selection_color").editor.at(0));
    ui.frame();
    EXPECT_TRUE(picker_open(ui));
    ui.press_escape();
    ui.frames(2);
    // Just showing a colour in the picker must not write it back slightly changed, or Save would
    // light up after a mere look.
    EXPECT_EQ(ui.settings(), AppSettings{});
    EXPECT_FALSE(ui.layout().panel_buttons[SAVE_BUTTON].enabled);

    ui.click(ui.row("text_selection_color").editor.at(0));
    ASSERT_TRUE(picker_open(ui));
    // One channel runs through all 256 values while the others keep their base colour. The open
    // picker handles the colour in every frame, and a conversion that lost one step would store a
    // neighbouring value.
    for (int channel = 0; channel < 4; ++channel) {
        for (int v = 0; v < 256; ++v) {
            settings::Srgba color{40, 160, 240, 128};
            std::uint8_t* channels[]{&color.red, &color.green, &color.blue, &color.alpha};
            *channels[channel] = static_cast<std::uint8_t>(v);
            ui.settings().text_selection_color = color;
            // The frame in which the picker could write its own version of the colour over the one
            // just set.
            ui.frame();
            ASSERT_EQ(ui.settings().text_selection_color, color) << channel << " " << v;
        }
    }
    // The first picker has to be closed before the click on the other colour's button, which would
    // otherwise go to the open popup.
    ui.press_escape();
    ui.frame();
    ui.click(ui.row("background_color").editor.at(0));
    ASSERT_TRUE(picker_open(ui));
    // The background colour has no alpha, so there are three channels to run through. At 25 all
    // three are equal, a grey, which has no hue of its own to convert back from.
    for (int channel = 0; channel < 3; ++channel) {
        for (int v = 0; v < 256; ++v) {
            settings::Srgb color{25, 25, 25};
            std::uint8_t* channels[]{&color.red, &color.green, &color.blue};
            *channels[channel] = static_cast<std::uint8_t>(v);
            ui.settings().background_color = color;
            ui.frame();
            ASSERT_EQ(ui.settings().background_color, color) << channel << " " << v;
        }
    }
}

}  // namespace
}  // namespace qx::core::ui
