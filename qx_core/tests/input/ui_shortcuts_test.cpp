// The UI keybindings over scripted frames: each of the ten rows sends its command once per press,
// however long the key is held, with or without a document; extra modifiers and shared
// combinations; and the place of both keybinding systems around the `ui` set.

#include "shortcut_harness.hpp"
#include "ui/ui_plugin.hpp"

#include <gtest/gtest.h>

namespace qx::core::input {
namespace {

using settings::AppSettings;
using settings::ButtonKind;
using settings::Keybinding;
using shell::KeyCode;
using testing::ShortcutHarness;
using Names = std::vector<std::string>;

TEST(UiKeybindings, EachRowSendsItsCommandOncePerPress) {
    struct Row {
        Keybinding AppSettings::*setting;
        const char* command;
    };
    const Row rows[] = {
        {&AppSettings::kb_toggle_render_stats, "ToggleRenderStats"}, {&AppSettings::kb_toggle_toolbar, "ToggleToolbar"},
        {&AppSettings::kb_toggle_settings, "ToggleSettings"},        {&AppSettings::kb_toggle_outline, "ToggleOutline"},
        {&AppSettings::kb_toggle_layers, "ToggleLayers"},            {&AppSettings::kb_toggle_annotations, "ToggleAnnotations"},
        {&AppSettings::kb_show_find, "ShowFind"},                    {&AppSettings::kb_show_screenshot, "ShowScreenshot"},
        {&AppSettings::kb_toggle_dark_mode, "ToggleDarkMode"},       {&AppSettings::kb_jump_to_page, "JumpToPage"},
    };
    ShortcutHarness h;  // no document: these rows do not need one
    for (const Row& row : rows) {
        SCOPED_TRACE(row.command);
        const Keybinding& binding = h.settings().*row.setting;
        h.press(binding);
        EXPECT_EQ(h.frame(), 0);
        EXPECT_EQ(h.take_pending(), Names{row.command});
        const auto key = std::get<KeyInput>(keybinding_button_input(binding.button)).key;
        h.repeat(key);
        h.frame();
        h.frame();
        EXPECT_EQ(h.take_pending(), Names{}) << "held and repeated";
        h.release_all();
        h.frame();
    }
}

TEST(UiKeybindings, ExtraModifiersFailAndSharedCombinationsBothFire) {
    ShortcutHarness h;
    h.down(KeyCode::ShiftLeft);
    h.down(KeyCode::F8);
    h.frame();
    EXPECT_EQ(h.take_pending(), Names{});
    h.release_all();
    h.frame();

    h.settings().kb_show_screenshot = h.settings().kb_toggle_layers;
    h.press(h.settings().kb_toggle_layers);
    h.frame();
    EXPECT_EQ(h.take_pending(), (Names{"ToggleLayers", "ShowScreenshot"}));
}

// A stand-in for `ui` in its set: it notes which UI command it found pending, as `ui` takes them,
// and takes every key as a focused text field would.
struct UiSaw {
    bool render_stats = false;
};
void stand_in_ui(engine::ResMut<utils::Action<ui::ToggleRenderStats>> stats, engine::ResMut<ui::GuiInputMask> mask,
                 engine::ResMut<UiSaw> saw) {
    saw->render_stats = stats->take().has_value();
    mask->key_mode = gui::EverythingTaken{};
}

TEST(UiKeybindings, RunBeforeTheUiSetWithItsLastMaskWhileGlobalBindingsReadTheNewOne) {
    ShortcutHarness h;
    h.app.init_resource<UiSaw>();
    h.app.add_systems(app::UiSchedule{}, engine::system(stand_in_ui).in_set<ui::UiSystems>());
    h.down(KeyCode::F8);
    h.down(KeyCode::F11);
    h.frame();
    EXPECT_TRUE(h.app.world().resource<UiSaw>().render_stats) << "taken by the UI in the frame of the press";
    EXPECT_EQ(h.take_pending(), Names{}) << "F11 masked by the mask of this frame";
    h.release_all();
    h.frame();
    h.down(KeyCode::F8);
    h.frame();
    EXPECT_FALSE(h.app.world().resource<UiSaw>().render_stats) << "masked by the last frame's mask";
}

}  // namespace
}  // namespace qx::core::input
