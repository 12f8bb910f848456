// Shortcuts stay out of text fields: Ctrl+A in the password prompt (drawn after the main window,
// later in the frame) and in the toolbar's fields (from the frame they are clicked, before their
// text field holds the keyboard) selects the field's text, not the document's.

#include "../panels/panel_input.hpp"
#include "../toolbar/toolbar_harness.hpp"
#include "app/cli_args.hpp"
#include "input/keybinding_plugin.hpp"
#include "keybinding_commands.hpp"
#include "loading/loader_plugin.hpp"
#include "task_pool_options.hpp"

#include <gtest/gtest.h>

#include <chrono>

namespace qx::core::ui {
namespace {

// The toolbar's main window with the keybinding systems around it, as the program runs them.
struct ShortcutsAroundFields : testing::ToolbarHarness {
    ShortcutsAroundFields() {
        app.init_resource<shell::ButtonInput<shell::MouseButton>>();
        testing::add_keybinding_targets(app);
        app.add_plugins(input::KeybindingPlugin{});
    }

    // Ctrl+A held for one frame, for the GUI and for the program's keyboard alike; whether it
    // asked to select the document's text.
    bool ctrl_a_selects_all() {
        (void)action<document::SelectAllText>().take();
        gui_input(gui::KeyChanged{ImGuiMod_Ctrl, true});
        gui_input(gui::KeyChanged{ImGuiKey_A, true});
        keys().press(shell::KeyCode::ControlLeft);
        keys().press(shell::KeyCode::KeyA);
        frame();
        const bool selected = action<document::SelectAllText>().take().has_value();
        gui_input(gui::KeyChanged{ImGuiKey_A, false});
        gui_input(gui::KeyChanged{ImGuiMod_Ctrl, false});
        keys().release(shell::KeyCode::KeyA);
        keys().release(shell::KeyCode::ControlLeft);
        frame();
        return selected;
    }
};

TEST(TextFieldKeys, CtrlAInAToolbarFieldSelectsNoDocumentText) {
    ShortcutsAroundFields ui;
    ui.open(5, 2);
    ui.frame();
    ui.frame();
    ASSERT_TRUE(ui.ctrl_a_selects_all()) << "with no field focused, Ctrl+A selects all text";
    for (const ToolbarControl field : {ToolbarControl::PageField, ToolbarControl::ZoomField, ToolbarControl::RotationField}) {
        SCOPED_TRACE(static_cast<int>(field));
        ui.click(field);  // the text field is drawn from the next frame on
        EXPECT_FALSE(ui.ctrl_a_selects_all()) << "in the frame the field takes the keyboard";
        EXPECT_FALSE(ui.ctrl_a_selects_all()) << "while the field has the keyboard";
        ui.press_escape();
        ui.frame();
        ui.frame();
        EXPECT_TRUE(ui.ctrl_a_selects_all()) << "after the field let go";
    }
}

// Whether the password prompt was drawn in the last frame.
bool prompt_shown(testing::UiHarness& ui) {
    ui.context().make_current();
    const ImGuiWindow* window = ImGui::FindWindowByName("Password");
    return window != nullptr && window->Active;
}

TEST(TextFieldKeys, CtrlAInThePasswordPromptSelectsNoDocumentText) {
    engine::TaskPools pools{core::testing::one_async_worker()};
    ShortcutsAroundFields ui;
    ui.app.insert_resource(app::CliArgs{});
    ui.app.add_plugins(loading::LoaderPlugin{});
    ui.open(1);
    ui.frame();
    ui.action<loading::LoadDocument>().send({QX_SHARED_DIR "/corpus/libreoffice-writer-password.pdf"});
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!prompt_shown(ui) && std::chrono::steady_clock::now() < deadline) ui.frame();
    ASSERT_TRUE(prompt_shown(ui));
    ui.frame();  // the field takes the keyboard
    EXPECT_FALSE(ui.ctrl_a_selects_all());

    // A wrong password: the prompt stays and its field takes the keyboard again.
    ui.gui_input(gui::TextTyped{"nope"});
    ui.frame();
    testing::press_key(ui, ImGuiKey_Enter);
    ASSERT_TRUE(prompt_shown(ui));
    EXPECT_FALSE(ui.ctrl_a_selects_all()) << "right after the wrong password";
    EXPECT_FALSE(ui.ctrl_a_selects_all()) << "in the field again";
}

}  // namespace
}  // namespace qx::core::ui
