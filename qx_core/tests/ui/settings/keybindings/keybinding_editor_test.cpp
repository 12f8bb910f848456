// The Keybindings section in the main window: capture over scripted frames of keyboard and mouse
// input, the conflict colour in the draw list, the button's width, the row ends, and what the
// program's own keybinding systems and fullscreen handler do in the frames of a capture.

#include "../settings_harness.hpp"
#include "app/fullscreen.hpp"
#include "app/window_resources.hpp"
#include "input/keybinding_plugin.hpp"
#include "keybinding_commands.hpp"
#include "qx_shell/input/input_plugin.hpp"
#include "qx_shell/input/mouse_button.hpp"
#include "ui/keybinding_editor.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <vector>

namespace qx::core::ui {
namespace {

using settings::AppSettings;
using settings::ButtonKind;
using settings::Keybinding;
using settings::KeybindingButton;
using shell::KeyCode;
using shell::MouseButton;

constexpr std::size_t KEYBINDINGS_HEADER = 1;

// The settings harness with the framework's input plugin: keys and mouse buttons arrive as its
// events, read into the button inputs at the start of each frame, and the GUI gets the keys it
// acts on itself (Escape, Tab, the arrows).
struct KeybindingHarness : testing::SettingsHarness {
    KeybindingHarness() {
        app.add_plugins(shell::InputPlugin{});
        testing::add_keybinding_targets(app);
        app.add_plugins(input::KeybindingPlugin{});
        // The app's fullscreen handler on the primary window.
        app.world().insert(std::get<0>(*engine::Query<engine::Entity, engine::With<shell::PrimaryWindow>>(app.world()).single()),
                           shell::WindowPlacement{});
        app.insert_resource(app::LatestWindowState{}).insert_resource(app::FrameExtents{});
        app.add_systems(app::HandleActions{}, app::handle_fullscreen);
        state().settings.open = true;
        frames(2);
        click(layout().headers[KEYBINDINGS_HEADER]);
        settle();
    }
    bool capturing(std::string_view key) { return row(key).shown == CAPTURE_PROMPT; }
    const ImRect& button(std::string_view key) { return row(key).editor.at(0); }

    static std::optional<ImGuiKey> gui_key(KeyCode key) {
        switch (key) {
            case KeyCode::Escape: return ImGuiKey_Escape;
            case KeyCode::Tab: return ImGuiKey_Tab;
            case KeyCode::ArrowLeft: return ImGuiKey_LeftArrow;
            default: return std::nullopt;
        }
    }
    template <class E>
    void send(E event) { app.world().resource_mut<engine::Events<E>>().send(std::move(event)); }
    void key_event(KeyCode key, shell::ButtonState state) {
        send(shell::KeyboardInput{key, {}, state, false, {}});
        if (auto k = gui_key(key)) gui_input(gui::KeyChanged{*k, state == shell::ButtonState::Pressed});
    }
    void down(KeyCode key) { key_event(key, shell::ButtonState::Pressed); }
    void up(KeyCode key) { key_event(key, shell::ButtonState::Released); }
    void press_escape() { down(KeyCode::Escape); }  // the harness's frame lets go of it
    // One frame with these keys going down (and staying held) and this mouse button clicked.
    void frame_with(const std::vector<KeyCode>& pressed, std::optional<MouseButton> button = {}) {
        for (KeyCode key : pressed) down(key);
        if (button) send(shell::MouseButtonInput{*button, shell::ButtonState::Pressed, {}});
        frame();
        if (button) send(shell::MouseButtonInput{*button, shell::ButtonState::Released, {}});
    }
    void release_all() {
        for (KeyCode key : std::vector<KeyCode>(keys().get_pressed().begin(), keys().get_pressed().end())) up(key);
        frame();
    }
};

Keybinding bind(KeybindingButton button, bool control = false, bool alt = false, bool shift = false) {
    return Keybinding{.control = control, .alt = alt, .shift = shift, .mac_cmd = false, .button = button};
}
KeybindingButton k(ButtonKind kind) { return KeybindingButton::key(kind); }

TEST(KeybindingEditor, RowsFollowTheDeclarationOrderAndDefaultsShowNoRed) {
    KeybindingHarness ui;
    std::vector<std::string> keys;
    const AppSettings defaults;
    settings::for_each_setting(defaults, [&](std::string_view key, const auto& field) {
        if constexpr (std::is_same_v<std::remove_cvref_t<decltype(field)>, Keybinding>) keys.emplace_back(key);
    });
    std::vector<std::string> rows;
    for (const SettingRowPlace& row : ui.layout().rows) rows.push_back(row.key);
    EXPECT_EQ(rows, keys);
    EXPECT_EQ(ui.row("kb_copy_raw_selected_text").shown, "Ctrl+Shift+C");
    EXPECT_EQ(ui.row("kb_zoom_in_step").shown, "Ctrl+=");
}

struct Step {
    std::vector<KeyCode> down;  // go down before the frame and stay held
    std::vector<KeyCode> up;    // come up before the frame
    std::optional<MouseButton> mouse;
};

struct CaptureCase {
    const char* name;
    std::vector<KeyCode> held_before;  // held before the click that starts the capture
    std::vector<Step> steps;
    Keybinding stored;  // kb_reload_document afterwards (F5 unless captured)
    bool capturing;     // its button after the last step
    bool next_capturing = false;  // the next row's button
};

const Keybinding F5 = bind(k(ButtonKind::F5));

TEST(KeybindingEditor, CapturesTheNextKeyOrExtraMouseButtonWithTheHeldModifiers) {
    const std::vector<CaptureCase> cases = {
        {"nothing pressed", {}, {{}}, F5, true},
        {"Ctrl alone, then K", {}, {{{KeyCode::ControlLeft}, {}, {}}, {{KeyCode::KeyK}, {}, {}}}, bind(k(ButtonKind::KeyK), true), false},
        {"Ctrl alone changes nothing", {}, {{{KeyCode::ControlRight}, {}, {}}, {}}, F5, true},
        {"K after Ctrl came up", {}, {{{KeyCode::ControlLeft}, {}, {}}, {{KeyCode::KeyK}, {KeyCode::ControlLeft}, {}}}, bind(k(ButtonKind::KeyK)), false},
        {"Ctrl+Shift+C with Super held", {}, {{{KeyCode::SuperLeft, KeyCode::ControlLeft, KeyCode::ShiftRight}, {}, {}}, {{KeyCode::KeyC}, {}, {}}},
         bind(k(ButtonKind::KeyC), true, false, true), false},
        {"Escape ends without a change", {}, {{{KeyCode::Escape}, {}, {}}}, F5, false},
        {"Tab hands the capture to the next row", {}, {{{KeyCode::Tab}, {}, {}}}, F5, false, true},
        {"middle button with Ctrl", {}, {{{KeyCode::ControlLeft}, {}, MouseButton::middle()}}, bind(k(ButtonKind::MouseMiddle), true), false},
        {"back button", {}, {{{}, {}, MouseButton::back()}}, bind(k(ButtonKind::MouseBack)), false},
        {"forward button", {}, {{{}, {}, MouseButton::forward()}}, bind(k(ButtonKind::MouseForward)), false},
        {"button 8 with Alt", {}, {{{KeyCode::AltLeft}, {}, MouseButton::other(8)}}, bind(KeybindingButton::mouse_other(8), false, true), false},
        {"left and right buttons are passed over", {}, {{{}, {}, MouseButton::left()}, {{}, {}, MouseButton::right()}}, F5, true},
        {"Alt+ArrowLeft", {}, {{{KeyCode::AltRight, KeyCode::ArrowLeft}, {}, {}}}, bind(k(ButtonKind::ArrowLeft), false, true), false},
        {"an unnamed key is passed over", {}, {{{KeyCode::Unidentified}, {}, {}}}, F5, true},
        {"a key held before the capture waits for its next press", {KeyCode::KeyA},
         {{}, {{}, {KeyCode::KeyA}, {}}, {{KeyCode::KeyA}, {}, {}}}, bind(k(ButtonKind::KeyA)), false},
        {"two keys in one frame: the lower key code", {}, {{{KeyCode::KeyZ, KeyCode::KeyB}, {}, {}}}, bind(k(ButtonKind::KeyB)), false},
        {"a key before a mouse button", {}, {{{KeyCode::F2}, {}, MouseButton::middle()}}, bind(k(ButtonKind::F2)), false},
    };
    KeybindingHarness ui;
    for (const CaptureCase& c : cases) {
        SCOPED_TRACE(c.name);
        ui.settings() = AppSettings{};
        for (KeyCode key : c.held_before) ui.down(key);
        ui.click(ui.button("kb_reload_document"));
        ASSERT_TRUE(ui.capturing("kb_reload_document"));
        EXPECT_TRUE(std::holds_alternative<gui::EverythingTaken>(ui.mask().key_mode));
        for (const Step& step : c.steps) {
            for (KeyCode key : step.up) ui.up(key);
            ui.frame_with(step.down, step.mouse);
        }
        EXPECT_EQ(ui.settings().kb_reload_document, c.stored);
        EXPECT_EQ(ui.capturing("kb_reload_document"), c.capturing);
        EXPECT_EQ(ui.capturing("kb_toggle_toolbar"), c.next_capturing);
        EXPECT_TRUE(ui.state().settings.open);
        ui.release_all();
        ui.press_escape();  // ends any capture left
        ui.frame();
        ASSERT_FALSE(ui.capturing("kb_toggle_toolbar"));
        ui.state().settings.open = true;
        ui.frame();
    }
}

// The vertices of the settings scroll area inside `rect` in the last frame with colour `color`.
int vertices_of_color(KeybindingHarness& ui, const ImRect& rect, ImU32 color) {
    ui.context().make_current();
    int count = 0;
    for (ImGuiWindow* window : ImGui::GetCurrentContext()->Windows) {
        if (!window->Active || std::string_view(window->Name).find("##settings_scroll") == std::string_view::npos) continue;
        for (const ImDrawVert& v : window->DrawList->VtxBuffer) count += rect.Contains(v.pos) && v.col == color ? 1 : 0;
    }
    return count;
}

TEST(KeybindingEditor, SharedBindingsAreRedFromTheNextFrameOn) {
    KeybindingHarness ui;
    auto red = [&](std::string_view key) { return vertices_of_color(ui, ui.button(key), CONFLICT_COLOR) > 0; };
    for (const SettingRowPlace& row : ui.layout().rows) EXPECT_FALSE(red(row.key)) << row.key;

    // A capture makes a third user of F1: red from the next frame on, the prompt not red before.
    ui.settings().kb_toggle_render_stats = bind(k(ButtonKind::F1));
    ui.frame();
    ui.click(ui.button("kb_reload_document"));
    ui.frame_with({KeyCode::F1});
    ui.release_all();
    for (const char* key : {"kb_reload_document", "kb_set_rotation_0", "kb_toggle_render_stats"}) EXPECT_TRUE(red(key)) << key;
    EXPECT_FALSE(red("kb_set_rotation_90"));

    // While a conflicting row captures, its prompt is red too.
    ui.click(ui.button("kb_reload_document"));
    ASSERT_TRUE(ui.capturing("kb_reload_document"));
    EXPECT_TRUE(red("kb_reload_document"));
    ui.press_escape();
    ui.frame();

    // Undone: the red is gone from every row the next frame.
    ui.settings() = AppSettings{};
    ui.frame();
    for (const SettingRowPlace& row : ui.layout().rows) EXPECT_FALSE(red(row.key)) << row.key;
}

TEST(KeybindingEditor, PromptAndBindingShareOneWidthOfAtLeastTheMinimum) {
    KeybindingHarness ui;
    ui.context().make_current();
    const float padding = ImGui::GetStyle().FramePadding.x;
    ui.settings().kb_pick_document = bind(k(ButtonKind::NumpadMemorySubtract), true, true, true);
    ui.frame();
    for (const char* key : {"kb_reload_document", "kb_pick_document"}) {
        SCOPED_TRACE(key);
        const float at_rest = ui.button(key).GetWidth();
        ui.click(ui.button(key));
        ASSERT_TRUE(ui.capturing(key));
        EXPECT_EQ(ui.button(key).GetWidth(), at_rest);
        EXPECT_GE(at_rest, gui::kit::units(CAPTURE_MIN_TEXT_WIDTH) + 2 * padding);
        ui.press_escape();
        ui.frame();
    }
    EXPECT_GT(ui.button("kb_pick_document").GetWidth(), ui.button("kb_reload_document").GetWidth());
}

TEST(KeybindingEditor, TheCapturedPressFiresNoBindingAndARebindingActsFromTheNextFrame) {
    KeybindingHarness ui;
    auto& fullscreen = ui.action<app::ToggleFullscreen>();
    // Capturing F11 into another row leaves the window as it was.
    auto mode = [&] { return ui.window().mode; };
    ui.click(ui.button("kb_reload_document"));
    ui.frame_with({KeyCode::F11});
    EXPECT_EQ(ui.settings().kb_reload_document, bind(k(ButtonKind::F11)));
    EXPECT_FALSE(fullscreen.is_pending());
    EXPECT_EQ(mode(), shell::WindowMode::Windowed);
    ui.release_all();

    // Escape while capturing leaves the panel open and sends nothing.
    ui.click(ui.button("kb_toggle_fullscreen"));
    ui.press_escape();
    ui.frame();
    EXPECT_TRUE(ui.state().settings.open);
    EXPECT_FALSE(ui.capturing("kb_toggle_fullscreen"));

    // Fullscreen rebound to F9: F9 toggles from the next frame, F11 no longer does.
    ui.click(ui.button("kb_toggle_fullscreen"));
    ui.frame_with({KeyCode::F9});
    EXPECT_FALSE(fullscreen.is_pending());
    EXPECT_EQ(mode(), shell::WindowMode::Windowed);
    ui.release_all();
    ui.frame_with({KeyCode::F9});
    EXPECT_EQ(mode(), shell::WindowMode::BorderlessFullscreen);
    ui.release_all();
    ui.frame_with({KeyCode::F11});
    EXPECT_FALSE(fullscreen.is_pending());
    EXPECT_EQ(mode(), shell::WindowMode::BorderlessFullscreen);
}

TEST(KeybindingEditor, CapturesTheSettingsPanelsOwnShortcutAndEscapeWithoutClosingOrLeavingFullscreen) {
    KeybindingHarness ui;
    // Capturing Ctrl+K, the panel's own toggle, into another row keeps the panel open.
    ui.click(ui.button("kb_reload_document"));
    ui.frame_with({KeyCode::ControlLeft});
    ui.frame_with({KeyCode::KeyK});
    EXPECT_EQ(ui.settings().kb_reload_document, bind(k(ButtonKind::KeyK), true));
    ui.frame();
    ui.release_all();
    EXPECT_TRUE(ui.state().settings.open);

    // Escape ending a capture in fullscreen: the panel stays open, the window stays fullscreen.
    ui.window().mode = shell::WindowMode::BorderlessFullscreen;
    ui.click(ui.button("kb_toggle_fullscreen"));
    ASSERT_TRUE(ui.capturing("kb_toggle_fullscreen"));
    ui.press_escape();
    ui.frame();
    ui.frame();
    EXPECT_FALSE(ui.capturing("kb_toggle_fullscreen"));
    EXPECT_TRUE(ui.state().settings.open);
    EXPECT_EQ(ui.window().mode, shell::WindowMode::BorderlessFullscreen);
}

TEST(KeybindingEditor, TheSettingsToggleRecapturedActsFromTheNextFrameAndTheOldKeyNoLonger) {
    KeybindingHarness ui;
    ui.click(ui.button("kb_toggle_settings"));
    ui.frame_with({KeyCode::F9});
    EXPECT_EQ(ui.settings().kb_toggle_settings, bind(k(ButtonKind::F9)));
    EXPECT_TRUE(ui.state().settings.open) << "the captured press toggles nothing";
    ui.release_all();
    ui.frame_with({KeyCode::F9});
    EXPECT_FALSE(ui.state().settings.open);
    ui.release_all();
    ui.frame_with({KeyCode::ControlLeft, KeyCode::KeyK});
    EXPECT_FALSE(ui.state().settings.open) << "Ctrl+K no longer toggles";
    ui.release_all();
    ui.frame_with({KeyCode::F9});
    EXPECT_TRUE(ui.state().settings.open);
}

TEST(KeybindingEditor, RowEndsCompareWithTheSavedAndDefaultBindings) {
    KeybindingHarness ui;
    EXPECT_FALSE(ui.row("kb_reload_document").discard.enabled);
    EXPECT_FALSE(ui.row("kb_reload_document").reset.enabled);
    ui.click(ui.button("kb_reload_document"));
    ui.frame_with({KeyCode::KeyR});
    ui.release_all();
    EXPECT_TRUE(ui.row("kb_reload_document").discard.enabled);
    EXPECT_TRUE(ui.row("kb_reload_document").reset.enabled);
    ui.click(ui.row("kb_reload_document").discard.rect);
    EXPECT_EQ(ui.settings().kb_reload_document, F5);
    ui.frame();
    EXPECT_FALSE(ui.row("kb_reload_document").reset.enabled);

    // The panel's reset-all and discard-all change all 49 bindings.
    AppSettings every_q;
    settings::for_each_setting(every_q, [](std::string_view, auto& field) {
        if constexpr (std::is_same_v<std::remove_cvref_t<decltype(field)>, Keybinding>) field = bind(k(ButtonKind::KeyQ));
    });
    ui.saved() = every_q;
    ui.settings() = every_q;
    ui.frame();
    ui.click(ui.layout().panel_buttons[2].rect);
    EXPECT_EQ(ui.settings(), AppSettings{});
    ui.click(ui.layout().panel_buttons[1].rect);
    EXPECT_EQ(ui.settings(), every_q);
}

}  // namespace
}  // namespace qx::core::ui
