// The toolbar in the main window's frame: which controls exist, what a click on each does, the
// screenshot and dark-mode buttons, the mouse modes, live key caps and a row too wide for its
// window.

#include "toolbar_harness.hpp"
#include "ui/keybinding_text.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <numbers>

namespace qx::core::ui {
namespace {

using testing::ToolbarHarness;
using C = ToolbarControl;

// The document-dependent controls must come and go with the Document resource: absent at first,
// present for three pages, gone again after closing.
TEST(Toolbar, WithoutADocumentOnlyTheMenuButtonExists) {
    ToolbarHarness ui;
    ui.frame();
    ui.frame();
    for (std::size_t i = 0; i < TOOLBAR_CONTROLS; ++i) {
        // A control that was not laid out has a rectangle of zero area. Index 0 is the menu
        // button, so the two sides agree only when it alone has an area.
        EXPECT_EQ(ui.layout().rects[i].GetArea() > 0.0F, i == 0) << i;
    }
    ui.open(3);
    ui.frame();
    for (std::size_t i = 0; i < TOOLBAR_CONTROLS; ++i) EXPECT_GT(ui.layout().rects[i].GetArea(), 0.0F) << i;
    ui.close_document();
    ui.frame();
    // Rectangles must be emptied again, not left over from the frame that still had a document.
    EXPECT_EQ(ui.rect(C::Outline).GetArea(), 0.0F);
}

// What the test sees of the toolbar's effects, to tell one change from none.
struct Effects {
    // effects_of fills these fields by position, so a field added or moved here needs the same
    // change there; two swapped bools would still compile.
    bool outline, layers, annotations, find, screenshot, dark;
    input::MouseMode mode;
    // Empty until a page button asks for a page, so "no request" differs from a request for page
    // 0.
    std::optional<std::uint64_t> requested;
    // Whether each action is pending, not what it carries; the values inside are left to a case's
    // own check.
    bool back, forward, fit, fill, centre_h, centre_v, zoom, set_zoom, rotate, save;
    float rotation;
    bool menu, typing;
    // Compares every field, so a click that has its expected effect plus a second one also fails.
    bool operator==(const Effects&) const = default;
};

// Takes a snapshot by value, which stays as it was while later frames run. It reads the Document,
// so one must be open.
Effects effects_of(ToolbarHarness& ui) {
    const UiState& s = ui.state();
    return Effects{s.outline.open, s.layers.open, s.annotations_open, s.find_open, s.screenshot.open,
                   ui.effects().dark_mode, ui.mouse_mode().mode, ui.document().requested_page,
                   ui.action<document::JumpBackward>().is_pending(), ui.action<document::JumpForward>().is_pending(),
                   ui.action<input::FitPage>().is_pending(), ui.action<input::FillPage>().is_pending(),
                   ui.action<input::CenterHorizontally>().is_pending(), ui.action<input::CenterVertically>().is_pending(),
                   ui.action<input::ZoomCamera>().is_pending(), ui.action<input::SetCameraZoom>().is_pending(),
                   ui.action<input::RotateCamera>().is_pending(), ui.action<SavePageLocationInHistory>().is_pending(),
                   ui.transform().rotation, ui.popup_open(), ui.context().current_capture().keyboard_focus};
}

// Each case takes a snapshot, applies the one expected change to it, clicks, and compares it with
// a new snapshot. Controls without an effect use `none`, so their snapshot must stay the same.
TEST(Toolbar, AClickOnEachControlHasItsOneEffect) {
    const float quarter = std::numbers::pi_v<float> / 2.0F;
    struct Case {
        C control;
        std::function<void(Effects&)> expect;  // the change from the effects before the click
        // For what Effects cannot tell apart: both zoom buttons set the same pending flag and
        // differ only in the factor, 1/1.5 against 1.5.
        std::function<void(ToolbarHarness&)> check = {};
    };
    const auto none = [](Effects&) {};
    const Case cases[] = {
        {C::Menu, [](Effects& e) { e.menu = true; }},
        {C::Separator1, none},
        {C::Outline, [](Effects& e) { e.outline = true; }},
        {C::Layers, [](Effects& e) { e.layers = true; }},
        {C::Annotations, [](Effects& e) { e.annotations = true; }},
        {C::Find, [](Effects& e) { e.find = e.typing = true; }},  // the find field holds the keyboard
        {C::Screenshot, [](Effects& e) { e.screenshot = true; }},
        {C::DarkMode, [](Effects& e) { e.dark = true; }},
        {C::Separator2, none},
        {C::SelectMode, none},  // already chosen
        {C::PanMode, [](Effects& e) { e.mode = input::MouseMode::Pan; }},
        {C::Separator3, none},
        {C::PreviousPage, [](Effects& e) { e.requested = 3; }},
        {C::PageField, [](Effects& e) { e.typing = true; }},
        {C::NextPage, [](Effects& e) { e.requested = 5; }},
        {C::PageCount, none},
        {C::Separator4, none},
        {C::GoBack, [](Effects& e) { e.back = true; }},
        {C::GoForward, [](Effects& e) { e.forward = true; }},
        {C::Separator5, none},
        {C::Fit, [](Effects& e) { e.fit = true; }},
        {C::Fill, [](Effects& e) { e.fill = true; }},
        {C::CenterHorizontally, [](Effects& e) { e.centre_h = true; }},
        {C::CenterVertically, [](Effects& e) { e.centre_v = true; }},
        {C::Separator6, none},
        {C::ZoomOut, [](Effects& e) { e.zoom = true; },
         [](ToolbarHarness& ui) { EXPECT_FLOAT_EQ(ui.action<input::ZoomCamera>().value->factor, 1.0F / 1.5F); }},
        {C::ZoomField, [](Effects& e) { e.typing = true; }},
        {C::ZoomIn, [](Effects& e) { e.zoom = true; },
         [](ToolbarHarness& ui) { EXPECT_FLOAT_EQ(ui.action<input::ZoomCamera>().value->factor, 1.5F); }},
        {C::Separator7, none},
        {C::RotateLeft, [](Effects& e) { e.rotate = true; },
         [&](ToolbarHarness& ui) {
             // The step is a quarter turn for both buttons and only the angle's sign gives the
             // direction. A missing step becomes 0 and fails the comparison.
             const input::RotateCamera r = *ui.action<input::RotateCamera>().value;
             EXPECT_EQ(std::pair(r.step.value_or(0.0F), r.angle), std::pair(quarter, -quarter));
         }},
        {C::RotationField, [](Effects& e) { e.typing = true; }},
        {C::RotateRight, [](Effects& e) { e.rotate = true; },
         [&](ToolbarHarness& ui) {
             const input::RotateCamera r = *ui.action<input::RotateCamera>().value;
             EXPECT_EQ(std::pair(r.step.value_or(0.0F), r.angle), std::pair(quarter, quarter));
         }},
    };
    // Ties the table's length to the number of controls, so a new control without a case does not
    // compile.
    static_assert(std::size(cases) == TOOLBAR_CONTROLS);
    for (const Case& c : cases) {
        // A new harness for each case, so that pending actions, open panels and keyboard focus
        // from one click cannot reach the next.
        ToolbarHarness ui;
        // Page 4 of 10 has neighbours on both sides, so the previous and next buttons can request
        // 3 and 5.
        ui.open(10, 4);
        // The click aims at the centre of the rectangle held in the layout record, so the row must
        // have been laid out before it.
        ui.frame();
        ui.frame();
        Effects expected = effects_of(ui);
        c.expect(expected);
        ui.click(c.control);
        ui.frame();  // a clicked field holds the keyboard from the next frames
        ui.frame();
        EXPECT_TRUE(effects_of(ui) == expected) << static_cast<int>(c.control);
        if (c.check) c.check(ui);
    }
}

TEST(Toolbar, FindOpensWithTheFieldFocusedAndClosesWhenOpen) {
    ToolbarHarness ui;
    ui.open(3);
    ui.frame();
    ui.click(C::Find);
    EXPECT_TRUE(ui.state().find_open);
    ui.frame();
    ui.frame();
    EXPECT_TRUE(ui.context().current_capture().keyboard_focus);
    ui.click(C::Find);
    EXPECT_FALSE(ui.state().find_open);
}

TEST(Toolbar, ScreenshotStartsFromTheViewAlsoWhenAlreadyOpen) {
    ToolbarHarness ui;
    // The GUI size and the physical size are set to the same numbers, so one GUI unit is one pixel
    // here.
    ui.width = 1600.0F;
    ui.height = 1000.0F;
    ui.window().resolution.physical_width = 1600;
    ui.window().resolution.physical_height = 1000;
    ui.open(3);
    ui.projection().scale = 0.5F;  // 800 points across 1600 pixels
    ui.frame();
    // Set before the first click to show, at the end of each round, that starting over keeps this
    // choice.
    ui.state().screenshot.lock_aspect = false;
    const ImVec2 at = ui.rect(C::Screenshot).GetCenter();
    // The camera's viewport is the whole window in every frame of the clicks.
    const auto frame = [&] {
        ui.camera().viewport = render::Viewport{.width = 1600, .height = 1000};
        ui.frame();
    };
    // The first round opens the window; the second clicks with it open and its values changed.
    // ui.click is not used because it would run frames without setting the viewport.
    for (int round = 0; round < 2; ++round) {
        ui.move(at);
        frame();
        ui.gui_input(gui::PointerButton{ImGuiMouseButton_Left, true});
        frame();
        ui.gui_input(gui::PointerButton{ImGuiMouseButton_Left, false});
        frame();
        const ScreenshotWindowState& shot = ui.state().screenshot;
        EXPECT_TRUE(shot.open);
        EXPECT_FALSE(shot.capture_page);
        // The view centred on the origin: 1600 × 0.5 = 800 wide gives -400 to 400, and 1000 × 0.5
        // = 500 high gives -250 to 250.
        EXPECT_EQ(std::tuple(shot.capture_rect.min_x, shot.capture_rect.max_x, shot.capture_rect.min_y, shot.capture_rect.max_y),
                  std::tuple(-400.0F, 400.0F, -250.0F, 250.0F));
        EXPECT_EQ(std::tuple(shot.width, shot.height, shot.capture_width, shot.capture_height),
                  std::tuple(1600U, 1000U, 1600U, 1000U));
        // 1600 pixels over 800 points is 2 pixels a point, and at 72 points an inch that is 144
        // dpi.
        EXPECT_EQ(std::tuple(shot.scale_x, shot.scale_y, shot.dpi), std::tuple(1.0F, 1.0F, 144.0F));
        EXPECT_FALSE(shot.lock_aspect);
        // Changed in the open window; the next click starts over.
        ui.state().screenshot.capture_page = true;
        // Neither value could come from the view, so the second round passes only if the click
        // writes them again.
        ui.state().screenshot.width = 7;
        ui.state().screenshot.scale_x = 3.0F;
    }
}

TEST(Toolbar, DarkModeTooltipNamesWhatAClickDoes) {
    ToolbarHarness ui;
    ui.open(3);
    ui.frame();
    ui.hover_until_tooltip(ui.rect(C::DarkMode).GetCenter());
    ASSERT_TRUE(ui.tooltip_shown());
    const float enable = ui.tooltip_width();
    ui.effects().dark_mode = true;
    ui.frame();
    const float disable = ui.tooltip_width();
    ui.imgui();
    // The text is not read but measured: whatever else the tooltip holds is equal in both widths
    // and cancels out, leaving the difference between the two labels.
    EXPECT_FLOAT_EQ(disable - enable, ImGui::CalcTextSize("Disable Dark Mode").x - ImGui::CalcTextSize("Enable Dark Mode").x);
    // No move is needed, as the pointer still rests on the button from the hover.
    ui.gui_input(gui::PointerButton{ImGuiMouseButton_Left, true});
    ui.frame();
    ui.gui_input(gui::PointerButton{ImGuiMouseButton_Left, false});
    ui.frame();
    EXPECT_FALSE(ui.effects().dark_mode);
}

TEST(Toolbar, ARebindingShowsInTheKeyCapInTheNextFrame) {
    ToolbarHarness ui;
    ui.open(3);
    ui.frame();
    ui.hover_until_tooltip(ui.rect(C::Fit).GetCenter());
    ASSERT_TRUE(ui.tooltip_shown());
    const float before = ui.tooltip_width();
    // A copy, because settings() returns a reference and the binding is replaced below.
    const settings::Keybinding old_binding = ui.settings().kb_fit_page;
    settings::Keybinding longer{.control = true, .alt = true, .shift = true, .mac_cmd = false,
                                .button = settings::KeybindingButton::key(settings::ButtonKind::F12)};
    ui.settings().kb_fit_page = longer;
    ui.frame();
    // Makes the harness's context current, since CalcTextSize measures with the current context's
    // font.
    ui.imgui();
    const float grown = ImGui::CalcTextSize(keybinding_text(longer).c_str()).x -
                        ImGui::CalcTextSize(keybinding_text(old_binding).c_str()).x;
    // With equal widths the next check would also pass for a key cap that never changed.
    EXPECT_NE(grown, 0.0F);
    EXPECT_FLOAT_EQ(ui.tooltip_width() - before, grown);
}

// The vertices of `color` the toolbar drew inside `rect` last frame.
int vertices_in(ToolbarHarness& ui, const ImRect& rect, ImU32 color) {
    int count = 0;
    for (ImGuiWindow* window : ui.imgui().Windows) {
        // An inactive window can still hold the vertices of an earlier frame.
        if (!window->Active) continue;
        for (const ImDrawVert& v : window->DrawList->VtxBuffer) {
            if (v.col == color && rect.Contains(v.pos)) ++count;
        }
    }
    return count;
}

TEST(Toolbar, MouseModesChooseOnceAndTheOverrideIsOutlined) {
    ToolbarHarness ui;
    ui.open(3);
    ui.frame();
    const ImU32 orange = IM_COL32(230, 150, 70, 255);
    // None before the override, so the vertices counted later come from it.
    EXPECT_EQ(vertices_in(ui, ui.rect(C::PanMode), orange), 0);
    ui.mouse_mode().set_override(input::MouseMode::Pan);
    ui.frame();
    EXPECT_GT(vertices_in(ui, ui.rect(C::PanMode), orange), 0);
    EXPECT_EQ(vertices_in(ui, ui.rect(C::SelectMode), orange), 0);
    EXPECT_EQ(ui.mouse_mode().mode, input::MouseMode::Select);  // the override does not choose
    ui.click(C::PanMode);
    EXPECT_EQ(ui.mouse_mode().mode, input::MouseMode::Pan);
    // A second click keeps the mode; the button chooses and does not toggle.
    ui.click(C::PanMode);
    EXPECT_EQ(ui.mouse_mode().mode, input::MouseMode::Pan);
    EXPECT_EQ(ui.mouse_mode().override_mode(), input::MouseMode::Pan);
}

TEST(Toolbar, ARowWiderThanItsWindowScrollsAndStaysOnOneLine) {
    ToolbarHarness ui;
    ui.width = 300.0F;
    ui.open(3);
    ui.frame();
    // ImGui takes the scroll range from the contents measured in the frame before, so one frame is
    // not enough.
    ui.frame();
    float lowest_top = -FLT_MAX;
    float highest_bottom = FLT_MAX;
    for (const ImRect& rect : ui.layout().rects) {
        ASSERT_GT(rect.GetArea(), 0.0F);
        // The greatest top and the smallest bottom of all rectangles. If that top is above that
        // bottom, all share a horizontal band; with rows at 4 to 28 and 30 to 54, 30 < 28 would
        // fail.
        lowest_top = std::max(lowest_top, rect.Min.y);
        highest_bottom = std::min(highest_bottom, rect.Max.y);
    }
    EXPECT_LT(lowest_top, highest_bottom) << "one line";
    // The last control lies beyond the window's right edge, so the row was neither wrapped nor
    // squeezed.
    EXPECT_GT(ui.rect(C::RotateRight).Max.x, 300.0F);
    bool scrolls = false;
    for (ImGuiWindow* window : ui.imgui().Windows) {
        // ImGui builds a child window's name from its parent's name and an id as well, so the name
        // is searched for, not compared whole.
        if (window->Active && std::string_view(window->Name).find("##toolbar_scroll") != std::string_view::npos) {
            scrolls = window->ScrollMax.x > 0.0F && window->ScrollbarX;
        }
    }
    EXPECT_TRUE(scrolls);
}

}  // namespace
}  // namespace qx::core::ui
