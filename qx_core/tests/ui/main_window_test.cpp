// The UI plugin, UiState and the main window system, in an App without window or GPU.

#include "input/keybinding_matching.hpp"
#include "panels/panel_input.hpp"
#include "panic_capture.hpp"
#include "qx_gui/kit/editors.hpp"
#include "ui/main_window.hpp"
#include "ui_harness.hpp"

#include <gtest/gtest.h>

namespace qx::core::ui {
namespace {

using testing::UiHarness;
using settings::ButtonKind;
using settings::KeybindingButton;

const KeybindingButton ESCAPE = KeybindingButton::key(ButtonKind::Escape);

TEST(UiPlugin, FreshStartShowsOnlyTheToolbar) {
    UiHarness ui;
    ui.settings().fit_margin = 0.125F;  // a loaded setting, not the default
    ui.frame();
    const UiState& state = ui.state();
    EXPECT_TRUE(state.toolbar_shown);
    EXPECT_FALSE(state.render_stats_shown || state.settings.open || state.about_open || state.outline.open ||
                 state.layers.open || state.annotations_open || state.find_open || state.screenshot.open);
    EXPECT_EQ(state.fps, 0.0F);
    const ScreenshotWindowState& shot = state.screenshot;
    EXPECT_EQ(std::tuple(shot.width, shot.height, shot.capture_width, shot.capture_height), std::tuple(2048U, 2048U, 2048U, 2048U));
    EXPECT_EQ(std::tuple(shot.scale_x, shot.scale_y, shot.dpi), std::tuple(1.0F, 1.0F, 72.0F));
    EXPECT_FALSE(shot.capture_page);
    EXPECT_TRUE(shot.lock_aspect);
    // A use count of 1 means that the state is the only holder of the counter.
    EXPECT_EQ(shot.saves_in_flight.use_count(), 1);
    // The saved copy has to be taken from the loaded settings. The odd margin of 0.125 tells it
    // apart from a copy of the defaults.
    EXPECT_TRUE(state.settings.saved_settings == ui.settings());
    EXPECT_EQ(state.settings.saved_settings.fit_margin, 0.125F);
}

TEST(UiPlugin, KeepsASlotThatExistsWithItsPendingValue) {
    engine::App app;
    utils::Action<RevealAnnotation> reveal;
    reveal.send(RevealAnnotation{4, 2});
    // The slot goes in before the plugin does. This order is the point of the test: the plugin
    // must add the slots that are absent and leave this one with its value.
    app.insert_resource(std::move(reveal));
    app.add_plugins(UiPlugin{});
    const auto& kept = app.world().resource<utils::Action<RevealAnnotation>>();
    ASSERT_TRUE(kept.is_pending());
    EXPECT_EQ(std::pair(kept.value->page, kept.value->index), std::pair(std::uint64_t{4}, std::uint64_t{2}));
    // Nobody inserted this slot, so the plugin has created it, and it starts empty.
    EXPECT_FALSE(app.world().resource<utils::Action<ShowFind>>().is_pending());
}

TEST(MainWindow, NoMainCameraOrTwoIsABrokenInvariant) {
    for (int cameras : {0, 2}) {
        UiHarness ui(cameras);
        // The panic breaks out of the frame halfway, and its text is caught for the checks below.
        const std::string message = testing::panic_message([&] { ui.frame(); });
        EXPECT_NE(message.find("exactly one main camera"), std::string::npos) << cameras << ": " << message;
        // Both counts share the first part of the message; this part tells none from too many.
        EXPECT_NE(message.find(cameras == 0 ? "no entities" : "multiple entities"), std::string::npos) << message;
        // The panic skipped the normal end of the GUI frame, so it is ended by hand before the
        // harness goes away.
        ui.context().end_frame();
    }
}

// Escape closes the innermost open panel, one per press, in the fixed order.
TEST(MainWindow, EscapeClosesTheInnermostOpenPanelOnePerPress) {
    UiHarness ui;
    ui.open_document();
    ui.frame();
    ui.state().settings.open = true;
    ui.state().find_open = true;
    ui.state().about_open = true;
    struct Step {
        bool find, about, settings, consumed;
    };
    // Find, about and settings start open. The first press closes find, the second about, the
    // third settings. The fourth finds nothing to close, so the mask leaves that Escape alone.
    const Step steps[] = {{false, true, true, true}, {false, false, true, true}, {false, false, false, true},
                          {false, false, false, false}};
    for (const Step& step : steps) {
        ui.press_escape();
        ui.frame();
        EXPECT_EQ(ui.state().find_open, step.find);
        EXPECT_EQ(ui.state().about_open, step.about);
        EXPECT_EQ(ui.state().settings.open, step.settings);
        // An Escape that closed something is the GUI's; one that closed nothing reaches the global
        // bindings (leaving fullscreen).
        EXPECT_EQ(ui.mask().masks({}, ESCAPE), step.consumed);
    }
}

TEST(MainWindow, EscapeOrderFromScreenshotToSettings) {
    UiHarness ui;
    ui.open_document();
    ui.frame();
    UiState& state = ui.state();
    // All seven are open at once, so a press that closed two panels, or the wrong one, would show
    // up in the next check.
    state.screenshot.open = state.find_open = state.annotations_open = state.layers.open = state.outline.open =
        state.about_open = state.settings.open = true;
    // The array is the expected closing order. Its pointers reach into the live state, so each
    // pass reads the current flags.
    bool* const order[] = {&state.screenshot.open, &state.find_open, &state.annotations_open, &state.layers.open,
                           &state.outline.open, &state.about_open, &state.settings.open};
    for (std::size_t closed = 0; closed < std::size(order); ++closed) {
        ui.press_escape();
        ui.frame();
        // After press number closed, the entries up to that index are shut and the later ones
        // still open. With closed at 2, entries 0 to 2 are false and 3 to 6 are true.
        for (std::size_t i = 0; i < std::size(order); ++i) EXPECT_EQ(*order[i], i > closed) << closed << " " << i;
    }
}

// The find panel's query field takes the keyboard when Find opens.
TEST(MainWindow, EscapeInAFocusedFieldClosesNoPanelAndIsConsumed) {
    UiHarness ui;
    ui.open_document();
    ui.frame();
    // Settings is open as well, so an Escape that slipped past the field would have a second panel
    // to close.
    ui.state().settings.open = true;
    ui.action<ShowFind>().send({});
    ui.frame();  // find opens, focus asked for the field
    ui.frame();  // the field takes the keyboard
    ui.frame();
    // Without focus in the field, Escape would take the ordinary path and close find, and the rest
    // of the test would check something else.
    ASSERT_TRUE(ui.state().keyboard_focus_seen);
    EXPECT_TRUE(ui.mask().masks({}, KeybindingButton::key(ButtonKind::KeyA)));  // a field takes every key
    ui.press_escape();
    ui.frame();
    EXPECT_TRUE(ui.state().find_open);
    EXPECT_TRUE(ui.state().settings.open);
    // The press takes the focus away from the field, yet the mask still claims this one Escape.
    // Ordinary keys such as A are free again in the same frame.
    EXPECT_FALSE(ui.state().keyboard_focus_seen);
    EXPECT_TRUE(ui.mask().masks({}, ESCAPE));  // so it does not leave fullscreen
    EXPECT_FALSE(ui.mask().masks({}, KeybindingButton::key(ButtonKind::KeyA)));
}

TEST(MainWindow, EscapeWithAContextMenuOpenClosesOnlyTheMenu) {
    UiHarness ui;
    // The system's lambda captures nothing, so a static carries the popup's state out to the test.
    static bool menu_open = false;
    // This system is ordered before UiSystems, so the menu is already submitted when the main
    // window looks at Escape in the same frame.
    ui.app.add_systems(app::UiSchedule{}, engine::system([] {
                                              ImGui::Begin("##menu_owner");
                                              // The popup is opened in the first frame only.
                                              // Asking in every frame would open it again right
                                              // after Escape had closed it.
                                              if (ImGui::GetFrameCount() == 1) ImGui::OpenPopup("menu");
                                              menu_open = ImGui::BeginPopup("menu");
                                              // Dear ImGui wants EndPopup only after a BeginPopup
                                              // that returned true, while End must follow Begin in
                                              // every case.
                                              if (menu_open) ImGui::EndPopup();
                                              ImGui::End();
                                          }).before_set<UiSystems>());
    ui.frame();
    ui.state().settings.open = true;
    ui.frame();
    ASSERT_TRUE(menu_open);
    ui.press_escape();
    // Two frames run after the press, so that menu_open comes from a BeginPopup call made after it
    // was handled, and a panel that closed one frame late would be noticed.
    ui.frame();
    ui.frame();
    EXPECT_FALSE(menu_open);
    EXPECT_TRUE(ui.state().settings.open);
}

// Document-only actions are dropped without a document; the flags outlive the document.
TEST(MainWindow, DocumentPanelTogglesNeedADocument) {
    UiHarness ui;
    ui.action<ToggleOutline>().send({});
    ui.action<ToggleLayers>().send({});
    ui.action<ToggleAnnotations>().send({});
    ui.action<ShowFind>().send({});
    ui.action<ShowScreenshot>().send({});
    ui.action<JumpToPage>().send({});
    ui.action<RevealAnnotation>().send({0, 0});
    ui.frame();
    EXPECT_FALSE(ui.action<ToggleOutline>().is_pending() || ui.action<ShowFind>().is_pending() ||
                 ui.action<JumpToPage>().is_pending());
    EXPECT_TRUE(ui.action<RevealAnnotation>().is_pending());  // waits for the next document
    // The waiting reveal is removed by hand. Left in place, it would open the annotations panel
    // once a document exists, and the check below expects that panel shut.
    ui.action<RevealAnnotation>().take();
    ui.open_document();
    ui.frame();
    // The dropped toggles must not come back to life when a document arrives later.
    EXPECT_FALSE(ui.state().outline.open || ui.state().layers.open || ui.state().annotations_open ||
                 ui.state().find_open || ui.state().screenshot.open);
    EXPECT_EQ(ui.panel_width("##outline_panel"), 0.0F);

    ui.action<ToggleOutline>().send({});
    ui.action<JumpToPage>().send({});
    ui.frame();
    EXPECT_TRUE(ui.state().outline.open);
    EXPECT_FALSE(ui.action<JumpToPage>().is_pending());  // the toolbar's page field took it
    EXPECT_GT(ui.panel_width("##outline_panel"), 0.0F);

    ui.close_document();
    ui.frame();
    // The flag and the drawn panel are separate: without a document the flag stays set while the
    // panel has no width. The next document brings the panel back without another toggle.
    EXPECT_TRUE(ui.state().outline.open);
    EXPECT_EQ(ui.panel_width("##outline_panel"), 0.0F);
    ui.open_document();
    ui.frame();
    EXPECT_GT(ui.panel_width("##outline_panel"), 0.0F);
}

TEST(MainWindow, GlobalTogglesFlipWithOrWithoutADocument) {
    UiHarness ui;
    ui.action<ToggleRenderStats>().send({});
    ui.action<ToggleToolbar>().send({});
    ui.action<ToggleSettings>().send({});
    ui.frame();
    EXPECT_TRUE(ui.state().render_stats_shown);
    // The toolbar starts out shown, so its toggle turns it off while the other two turn theirs on.
    EXPECT_FALSE(ui.state().toolbar_shown);
    EXPECT_TRUE(ui.state().settings.open);
    EXPECT_GT(ui.panel_width("##settings_panel"), 0.0F);
}

// A click on a panel's cross closes that panel only.
TEST(MainWindow, ClosingOnePanelLeavesTheOthersOpen) {
    UiHarness ui;
    ui.open_document();
    ui.frame();
    UiState& state = ui.state();
    // Layers and annotations stay shut, so the checks at the end also catch a click that opens a
    // panel.
    state.settings.open = state.about_open = state.outline.open = state.find_open = true;
    // The panels need to be drawn and laid out before the position of the cross can be read from
    // the about window.
    ui.frame();
    ui.frame();
    // The ImGui calls below work on the current context, which has to be the one of this harness.
    ui.context().make_current();
    const ImGuiWindow* about = ImGui::FindWindowByName("##about_panel");
    ASSERT_NE(about, nullptr);
    // The cross: the heading row's right end, inset by half the row's spare height.
    const float row = ImGui::GetFrameHeight();
    // A row 24 high would leave (24 - 14) / 2 = 5 on each side, which puts the centre of the cross
    // 5 + 7 = 12 from the right edge.
    const float pad = (row - 14.0F) / 2;
    const ImVec2 cross(about->WorkRect.Max.x - pad - 7.0F, about->DC.CursorStartPos.y + row / 2);
    testing::click_at(ui, cross);
    EXPECT_FALSE(ui.state().about_open);
    EXPECT_TRUE(ui.state().settings.open && ui.state().outline.open && ui.state().find_open);
    EXPECT_FALSE(ui.state().layers.open || ui.state().annotations_open);
}

TEST(MainWindow, RevealOpensAnnotationsSelectsAndScrolls) {
    UiHarness ui;
    document::Document& doc = ui.open_document(3);
    // The counts are set before the reveal is sent, because the target row is worked out from the
    // rows of the pages before it.
    doc.annotation_row_counts.set(0, 4);  // 3 annotations: a page row and 3 rows
    doc.annotation_row_counts.set(2, 3);
    ui.action<RevealAnnotation>().send({2, 1});
    ui.frame();
    EXPECT_TRUE(ui.state().annotations_open);
    EXPECT_EQ(ui.document().selected_annotation, (document::AnnotationAddress{2, 1}));
    ASSERT_TRUE(ui.state().reveal.has_value());
    EXPECT_EQ(ui.state().reveal->row, 4U + 1U + 1U);

    // The annotation already selected: the Document's flags stay, the list still scrolls.
    ui.frame();
    // The scroll request lasts for one frame: the reveal sets it, and the next frame uses it up.
    EXPECT_FALSE(ui.state().reveal.has_value());
    // The dirty flags are cleared by hand from here on, so that a flag found set later must come
    // from the frame just run.
    ui.document().outline_mesh_dirty = false;
    ui.document().highlight_rends_dirty = false;
    ui.state().annotations_open = false;
    ui.frame();  // panel closed: the highlight follows
    // Closing the panel changes the highlights and may mark them dirty again, so both flags are
    // cleared a second time.
    ui.document().outline_mesh_dirty = false;
    ui.document().highlight_rends_dirty = false;
    ui.state().annotations_open = true;
    // This is set to agree with the panel just reopened. Otherwise the frame would see the
    // highlights' visibility change and mark them dirty for that reason, hiding whether the reveal
    // did so.
    ui.document().annotation_highlights_shown = true;
    ui.action<RevealAnnotation>().send({2, 1});
    ui.frame();
    EXPECT_FALSE(ui.document().highlight_rends_dirty);
    ASSERT_TRUE(ui.state().reveal.has_value());
    EXPECT_EQ(ui.state().reveal->row, 6U);
}

TEST(MainWindow, RevealingAPageOutsideTheRowTreeIsABrokenInvariant) {
    UiHarness ui;
    ui.open_document(3);
    ui.frame();
    // Three pages are numbered 0 to 2, so page 3 is the first one past the end.
    ui.action<RevealAnnotation>().send({3, 0});
    const std::string message = testing::panic_message([&] { ui.frame(); });
    EXPECT_NE(message.find("out of range for a SegmentsTree of length 3"), std::string::npos) << message;
    // As with the camera panic, the frame that was cut short is ended by hand.
    ui.context().end_frame();
}

TEST(MainWindow, OpeningOrClosingFindClearsTheCurrentMatch) {
    UiHarness ui;
    ui.open_document();
    ui.frame();
    // The first pass opens the panel and the second closes it. The match is set again before each,
    // since either change must clear it.
    for (bool open : {true, false}) {
        ui.document().current_match = 3;
        ui.state().find_open = open;
        ui.frame();
        EXPECT_FALSE(ui.document().current_match.has_value()) << open;
        EXPECT_EQ(ui.document().search_highlights_shown, open);
        // The previous state is remembered, and the clearing depends on a difference between it
        // and find_open. If it were not updated, every later frame would count as a change.
        EXPECT_EQ(ui.state().find_was_open, open);
    }
    ui.document().current_match = 3;
    ui.frame();  // no change of the panel: the match stays
    EXPECT_EQ(ui.document().current_match, 3U);
}

TEST(MainWindow, UiScalingMapsToItsFactorEveryFrame) {
    UiHarness ui;
    // The 13 settings run in quarter steps: 0 gives 1.0, 4 gives 2.0 and 12 gives 4.0. Quarters
    // are exact in a float, so plain equality is enough.
    for (std::uint8_t i = 0; i < 13; ++i) {
        ui.settings().ui_scaling = static_cast<settings::UiScaling>(i);
        ui.frame();
        EXPECT_EQ(ui.app.world().resource<gui::GuiScale>().factor, 1.0F + 0.25F * i);
    }
    // The factor is written during a frame, but the GUI reads it at a later one, so one more frame
    // is needed before its scale shows the last value.
    ui.frame();
    EXPECT_EQ(ui.context().scale(), 4.0F);  // the GUI took it in the next frame
}

// The GUI has no keyboard zoom: Ctrl+Minus and Ctrl+Equal reach the camera's zoom bindings.
TEST(MainWindow, CtrlMinusReachesTheZoomBinding) {
    UiHarness ui;
    ui.frame();
    ui.state().settings.open = true;
    ui.frame();
    for (auto [key, gui_key] : {std::pair(shell::KeyCode::Minus, ImGuiKey_Minus), std::pair(shell::KeyCode::Equal, ImGuiKey_Equal)}) {
        const float font_size = ImGui::GetFontSize();
        // Each press goes in twice, to the shell's key state and to the GUI's own events. The
        // bindings and a possible GUI zoom look at different inputs, and both must see the keys.
        ui.keys().press(shell::KeyCode::ControlLeft);
        ui.keys().press(key);
        ui.gui_input(gui::KeyChanged{ImGuiKey_LeftCtrl, true});
        ui.gui_input(gui::KeyChanged{gui_key, true});
        ui.frame();
        EXPECT_FALSE(input::keybinding_masked(ui.mask(), ui.settings().kb_zoom_out_step));
        EXPECT_FALSE(input::keybinding_masked(ui.mask(), ui.settings().kb_zoom_in_step));
        // A change of scale takes effect one frame late, so a GUI zoom would become visible only
        // after this frame.
        ui.frame();
        EXPECT_EQ(ImGui::GetFontSize(), font_size);
        EXPECT_EQ(ui.context().scale(), 1.0F);
        // Both inputs are released before the next round; a key still held from the first would
        // change the combination tested in the second.
        ui.keys().release_all();
        ui.gui_input(gui::KeyChanged{ImGuiKey_LeftCtrl, false});
        ui.gui_input(gui::KeyChanged{gui_key, false});
        ui.frame();
    }
}

TEST(MainWindow, AZeroSizedWindowLeavesEveryActionPending) {
    UiHarness ui;
    // With a document open, lack of one cannot be the reason for what happens to the actions; only
    // the zero width is.
    ui.open_document();
    ui.window().resolution.physical_width = 0;
    ui.action<ToggleSettings>().send({});
    ui.action<ShowFind>().send({});
    ui.action<RevealAnnotation>().send({0, 0});
    ui.action<ShowCopyContextMenu>().send({"a", std::nullopt});
    ui.frame();
    EXPECT_TRUE(ui.action<ToggleSettings>().is_pending() && ui.action<ShowFind>().is_pending() &&
                ui.action<RevealAnnotation>().is_pending() && ui.action<ShowCopyContextMenu>().is_pending());
    EXPECT_FALSE(ui.state().settings.open);
    // Once the window has a size again, the first frame handles what was waiting, with the
    // selected text intact.
    ui.window().resolution.physical_width = 1000;
    ui.frame();
    EXPECT_TRUE(ui.state().settings.open);
    EXPECT_EQ(ui.state().copy_menu.selection, "a");
}

TEST(MainWindow, ShowScreenshotOpensTheWindowOverTheView) {
    UiHarness ui;
    ui.open_document();
    ui.frame();
    ui.camera().viewport = render::Viewport{0, 0, 800, 500, 0, 1};
    // Half a world unit per pixel makes the 800 x 500 view cover 400 x 250 units. Centred on the
    // origin, that runs from -200 to 200 across and from -125 to 125 upwards.
    std::get<0>(*engine::Query<render::OrthographicProjection&>(ui.app.world()).single()).scale = 0.5F;
    // The lock starts out on, so switching it off shows whether opening the window resets it.
    ui.state().screenshot.lock_aspect = false;
    ui.action<ShowScreenshot>().send({});
    ui.frame();
    const ScreenshotWindowState& shot = ui.state().screenshot;
    EXPECT_TRUE(shot.open);
    EXPECT_EQ(std::tuple(shot.width, shot.height, shot.capture_width, shot.capture_height), std::tuple(800U, 500U, 800U, 500U));
    EXPECT_EQ(shot.capture_rect.min_x, -200.0F);
    EXPECT_EQ(shot.capture_rect.max_y, 125.0F);
    // A page unit is 1/72 inch, so 400 units are about 5.56 inches, and 800 pixels over that width
    // give 144 dpi.
    EXPECT_EQ(shot.dpi, 800.0F / (400.0F / 72.0F));
    EXPECT_FALSE(shot.lock_aspect);  // kept
}

TEST(MainWindow, PointerOverAPanelIsTakenByTheGui) {
    UiHarness ui;
    ui.open_document();  // without one, the start page fills the central area
    ui.frame();
    ui.state().settings.open = true;
    ui.frame();
    // The settings panel takes the left 540 units, so x = 30 lies on it and x = 900 lies over the
    // document.
    ui.gui_input(gui::PointerMoved{30.0F, 300.0F});
    ui.frame();
    EXPECT_TRUE(ui.mask().pointer);
    ui.gui_input(gui::PointerMoved{900.0F, 300.0F});
    ui.frame();
    EXPECT_FALSE(ui.mask().pointer);
}

// Panel sets and widths: the free area starts at the sum of the open panels' widths; a panel
// resized below its minimum keeps 96 points.
TEST(MainWindow, FreeAreaFollowsThePanelSetAndWidths) {
    struct Case {
        bool settings, about, outline, find;
        float scale;  // UI scale
        float left;   // expected free area's left edge, GUI units
    };
    // The sums come from default widths of 540 for settings, 300 for about and outline, and 320
    // for find. Settings with about gives 840, and about alone at double scale gives 600.
    const Case cases[] = {
        {true, false, false, false, 1.0F, 540},  {false, true, false, false, 1.0F, 300},
        {false, true, false, true, 1.0F, 620},   {false, false, true, true, 1.0F, 620},
        {true, true, false, false, 1.0F, 840},   {false, true, false, false, 2.0F, 600},
        {false, false, false, false, 1.0F, 0},
    };
    for (const Case& c : cases) {
        // Each case gets its own harness, so that no panel width or scale carries over from the
        // one before.
        UiHarness ui;
        // The GUI's width and the window's pixel width are set together, as both enter the layout.
        // 2000 leaves room for the widest set.
        ui.width = 2000.0F;
        ui.window().resolution.physical_width = 2000;
        ui.open_document();
        ui.frame();
        ui.settings().ui_scaling = c.scale == 2.0F ? settings::UiScaling::X200 : settings::UiScaling::X100;
        UiState& state = ui.state();
        state.settings.open = c.settings;
        state.about_open = c.about;
        state.outline.open = c.outline;
        state.find_open = c.find;
        // The new scale is picked up one frame late and the panels are laid out after that, so a
        // single frame would still show the old left edge.
        for (int i = 0; i < 3; ++i) ui.frame();
        EXPECT_EQ(ui.camera().viewport->x, static_cast<std::uint32_t>(c.left)) << c.settings << c.about << c.outline << c.find << c.scale;
    }
    // Dragged narrower than its minimum, the about panel keeps 96 points.
    UiHarness ui;
    ui.width = 2000.0F;
    ui.window().resolution.physical_width = 2000;
    ui.frame();
    ui.state().about_open = true;
    ui.frame();
    ui.context().make_current();
    // The size is forced through ImGui by window name, as if the edge had been dragged. 40 is well
    // below the minimum of 96.
    ImGui::SetWindowSize("##about_panel", ImVec2(40, 600));
    ui.frame();
    ui.frame();
    EXPECT_EQ(ui.panel_width("##about_panel"), 96.0F);
    EXPECT_EQ(ui.camera().viewport->x, 96U);
}

// ---- the viewport -------------------------------------------------------------------------------

TEST(CameraViewport, FreeRectangleToPixels) {
    // The free and screen rectangles are in GUI units, the target and the expected viewport in
    // pixels; ppp is the number of pixels per unit.
    struct Case {
        GuiRect free;
        float ppp;
        std::array<std::uint32_t, 2> target;
        render::Viewport expected;
    };
    const GuiRect screen{0, 0, 1000, 600};
    // Left and top round down, and the size still reaches the last pixel that is partly covered.
    // In the fourth case, 300.3 x 2 = 600.6 gives x = 600, and the right edge at 1999.8 counts as
    // 2000, so the width is 1400.
    const Case cases[] = {
        {{0, 0, 1000, 600}, 1.0F, {1000, 600}, {0, 0, 1000, 600, 0, 1}},
        {{300.5F, 20, 1000, 600}, 1.0F, {1000, 600}, {300, 20, 700, 580, 0, 1}},
        {{300.5F, 20, 1000, 600}, 1.25F, {1250, 750}, {375, 25, 875, 725, 0, 1}},
        {{300.3F, 20.1F, 999.9F, 580}, 2.0F, {2000, 1200}, {600, 40, 1400, 1120, 0, 1}},
        // Panels over the whole window: 1 x 1 at the screen's far edge.
        {{1200, 20, 1000, 600}, 1.0F, {1000, 600}, {999, 20, 1, 580, 0, 1}},
        {{1000, 600, 1000, 600}, 2.0F, {2000, 1200}, {1999, 1199, 1, 1, 0, 1}},
        // A target smaller than the screen clamps.
        {{100, 0, 1000, 600}, 1.0F, {500, 300}, {100, 0, 400, 300, 0, 1}},
        // NaN sizes become 1.
        {{std::nanf(""), 0, std::nanf(""), 600}, 1.0F, {1000, 600}, {0, 0, 1, 600, 0, 1}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(camera_viewport(c.free, screen, c.ppp, c.target), c.expected)
            << c.free.min_x << " " << c.ppp;
    }
}

TEST(MainWindow, ViewportStartsRightOfTheInnermostPanel) {
    struct Case {
        float ppp;
        bool all_panels;
        float width;  // GUI units; the six panels take 2080 at their default widths
    };
    // The sets cover no panels, panels that fit (2080 of 2400) and panels wider than the window
    // (2080 against 1000), at several pixel densities.
    for (const Case c : {Case{1.0F, true, 2400}, Case{1.25F, true, 2400}, Case{2.0F, false, 1000},
                         Case{2.0F, true, 2400}, Case{1.0F, true, 1000}, Case{2.0F, true, 1000}}) {
        UiHarness ui;
        ui.width = c.width;
        // The scale and the physical size must agree. 2400 units at 1.25 make a window 3000 pixels
        // wide.
        ui.app.world().resource_mut<gui::GuiDisplay>().framebuffer_scale = c.ppp;
        ui.window().resolution.physical_width = static_cast<std::uint32_t>(c.width * c.ppp);
        ui.window().resolution.physical_height = static_cast<std::uint32_t>(600 * c.ppp);
        ui.open_document();
        ui.frame();
        UiState& state = ui.state();
        state.settings.open = state.about_open = c.all_panels;
        state.outline.open = state.layers.open = state.annotations_open = state.find_open = c.all_panels;
        ui.frame();
        ui.frame();
        // The widths are read back from the drawn panels, and a closed one adds nothing. The sum
        // therefore stays 0 in the case without panels.
        float panels = 0.0F;
        for (const char* id : {"##settings_panel", "##about_panel", "##outline_panel", "##layers_panel",
                               "##annotations_panel", "##find_panel"}) {
            panels += ui.panel_width(id);
        }
        const float toolbar = ui.context().imgui()->Windows.size() > 0 ? ImGui::FindWindowByName("##toolbar_panel")->Size.y : 0;
        const render::Viewport viewport = *ui.camera().viewport;
        const auto right = static_cast<std::uint32_t>(c.width * c.ppp);
        if (!c.all_panels) {
            EXPECT_EQ(viewport.x, 0U);
        } else if (panels < c.width) {
            EXPECT_EQ(panels, 2080.0F);
            // At 1.25 pixels per unit, 2080 units put the left edge at 2600, which leaves 400 of
            // the 3000 pixels for the document.
            EXPECT_EQ(viewport.x, static_cast<std::uint32_t>(std::floor(panels * c.ppp))) << c.ppp;
            EXPECT_EQ(viewport.width, right - viewport.x);
        } else {  // panels cover the window: 1 pixel wide at its right edge
            EXPECT_EQ(std::pair(viewport.x, viewport.width), std::pair(right - 1, 1U)) << c.ppp;
        }
        // The top edge follows the toolbar's measured height, rounded down like the left edge,
        // whichever panels are open.
        EXPECT_EQ(viewport.y, static_cast<std::uint32_t>(std::floor(toolbar * c.ppp)));
        EXPECT_LE(viewport.x + viewport.width, right);
    }
}

}  // namespace
}  // namespace qx::core::ui
