// The toolbar's page, zoom and rotation fields: typed values and how they end, the keybinding
// that focuses the page field, the menus, and the view values the fields show.

#include "toolbar_harness.hpp"
#include "ui/toolbar/nav_fields.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

namespace qx::core::ui {
namespace {

using testing::ToolbarHarness;
using C = ToolbarControl;

// Printed as its number in failure messages, from 0 for Enter to 3 for Escape, so reordering
// changes what those messages mean.
enum class End { Enter, NumpadEnter, ClickElsewhere, Escape };

// Ends the edit in the given way, then draws one more frame so that the callers read the state
// after the field has let go.
void finish(ToolbarHarness& ui, End end) {
    switch (end) {
        case End::Enter: ui.key(ImGuiKey_Enter); break;
        case End::NumpadEnter: ui.key(ImGuiKey_KeypadEnter); break;
        case End::ClickElsewhere: ui.click(ImVec2(500.0F, 400.0F)); break;
        case End::Escape: ui.key(ImGuiKey_Escape); break;
    }
    ui.frame();
}

TEST(PageField, TypedPagesOnTenPages) {
    struct Case {
        const char* typed;
        End end;
        std::optional<std::uint64_t> requested;  // from page 5 (index 4)
        bool history;
    };
    // Typed pages are one-based, cut to whole numbers and clamped to 1..10: "15" becomes page 10,
    // index 9, and "2.9" becomes page 2, index 1. Infinities clamp to the ends, while "nan" and
    // "12abc" are refused. Only Enter on an accepted value also asks to save the location in the
    // history; clicking elsewhere applies the page without it.
    const Case cases[] = {
        {"7", End::Enter, 6, true},
        {"7", End::NumpadEnter, 6, true},
        {"7", End::ClickElsewhere, 6, false},
        {"7", End::Escape, std::nullopt, false},
        {"0", End::Enter, 0, true},
        {"-3", End::Enter, 0, true},
        {"15", End::Enter, 9, true},
        {"2.9", End::Enter, 1, true},
        {"12abc", End::Enter, std::nullopt, false},
        {"nan", End::Enter, std::nullopt, false},
        {"inf", End::Enter, 9, true},
        {"-inf", End::Enter, 0, true},
    };
    for (const Case& c : cases) {
        // A new harness per case keeps a request or a pending history action from reaching the
        // next one.
        ToolbarHarness ui;
        ui.open(10, 4);
        ui.frame();
        ui.start_typing(C::PageField, c.typed);
        EXPECT_FALSE(ui.document().requested_page.has_value()) << c.typed << ": nothing applies while typing";
        finish(ui, c.end);
        EXPECT_EQ(ui.document().requested_page, c.requested) << c.typed << " " << static_cast<int>(c.end);
        EXPECT_EQ(ui.action<SavePageLocationInHistory>().is_pending(), c.history) << c.typed << " " << static_cast<int>(c.end);
        // Focus is given up after refused text and Escape as well.
        EXPECT_FALSE(ui.context().current_capture().keyboard_focus) << c.typed;
    }
}

TEST(PageField, RequestsOfTheButtonsAndTheFieldAtTheEnds) {
    struct Case {
        std::uint64_t current, n;
        std::optional<std::uint64_t> previous, next;
    };
    // At the ends the request stays on the current page: the unsigned index must not wrap below 0
    // or pass the last page. From page 3 of a one-page document both directions clamp to 0, and
    // with no pages there is no request.
    for (const Case c : {Case{0, 10, 0, 1}, Case{9, 10, 8, 9}, Case{4, 10, 3, 5}, Case{0, 0, std::nullopt, std::nullopt},
                         Case{3, 1, 0, 0}}) {
        EXPECT_EQ(previous_page_request(c.current, c.n), c.previous) << c.current << "/" << c.n;
        EXPECT_EQ(next_page_request(c.current, c.n), c.next) << c.current << "/" << c.n;
    }
    struct Field {
        double shown;
        std::uint64_t n, page;
    };
    // The field's value is one-based: 2.9 is cut to 2, index 1. Both 0.5 and a count of zero give
    // index 0, never an underflow.
    for (const Field f : {Field{1.0, 10, 0}, Field{2.9, 10, 1}, Field{10.0, 10, 9}, Field{1.0, 0, 0}, Field{0.5, 3, 0}}) {
        EXPECT_EQ(page_field_request(f.shown, f.n), f.page) << f.shown << "/" << f.n;
    }
}

TEST(PageField, WithNoPagesKnownOnlyPageZeroCanBeRequested) {
    ToolbarHarness ui;
    ui.open(0, 3);  // a page from before the count was known
    ui.frame();
    // Index 3 is shown as 4, which the clamp turns into 1, index 0.
    EXPECT_EQ(ui.document().requested_page, 0U) << "the field's clamp to 1..1 is a change";
    // Nothing in this test carries out the request, so it is cleared and the page set by hand. The
    // field then shows 1, and "5" clamps back to that same 1, which is no change.
    ui.document().requested_page.reset();
    ui.document().current_page = 0;
    for (C button : {C::PreviousPage, C::NextPage}) ui.click(button);
    ui.start_typing(C::PageField, "5");
    finish(ui, End::Enter);
    EXPECT_FALSE(ui.document().requested_page.has_value());
}

TEST(PageField, JumpToPageFocusesTheFieldOrWaitsForTheToolbar) {
    ToolbarHarness ui;
    ui.open(10, 4);
    ui.frame();
    ui.action<JumpToPage>().send(JumpToPage{});
    // This frame takes the action; the keyboard focus shows in the capture state only after the
    // next two.
    ui.frame();
    EXPECT_FALSE(ui.action<JumpToPage>().is_pending());
    ui.frame();
    ui.frame();
    EXPECT_TRUE(ui.context().current_capture().keyboard_focus);
    // Replaces the old text: appended to the shown "5" it would give 58, which clamps to index 9
    // and not 7.
    ui.gui_input(gui::TextTyped{"8"});
    ui.frame();
    finish(ui, End::Enter);
    EXPECT_EQ(ui.document().requested_page, 7U);

    ToolbarHarness hidden;
    hidden.open(10, 4);
    hidden.frame();
    // With the toolbar hidden nothing takes the action, so it stays pending until the toolbar is
    // drawn again.
    hidden.state().toolbar_shown = false;
    hidden.action<JumpToPage>().send(JumpToPage{});
    hidden.frame();
    hidden.frame();
    EXPECT_TRUE(hidden.action<JumpToPage>().is_pending());
    hidden.state().toolbar_shown = true;
    hidden.frame();
    EXPECT_FALSE(hidden.action<JumpToPage>().is_pending());
}

TEST(ZoomField, TypedZoomsAndTheLowerLimit) {
    struct Case {
        const char* typed;
        std::optional<float> zoom;
    };
    // The text is a percentage: "50" gives 0.5, and "0.05" gives 0.0005, raised to the limit of
    // 0.001. The last case is a Unicode minus sign followed by 5, read as a negative number. Its
    // literal is split because the 5 would otherwise be taken as part of the hex escape.
    for (const Case c : {Case{"50", 0.5F}, Case{"0.05", 0.001F}, Case{"250%", std::nullopt}, Case{"nan", std::nullopt},
                         Case{"inf", std::nullopt}, Case{"-inf", 0.001F}, Case{"\xE2\x88\x92" "5", 0.001F}}) {
        ToolbarHarness ui;
        ui.open(3);
        ui.frame();
        ui.start_typing(C::ZoomField, c.typed);
        finish(ui, End::Enter);
        const auto& pending = ui.action<input::SetCameraZoom>().value;
        // Stops the test on a mismatch, so the value below is read only when it exists.
        ASSERT_EQ(pending.has_value(), c.zoom.has_value()) << c.typed;
        if (c.zoom) {
            EXPECT_FLOAT_EQ(pending->zoom, *c.zoom) << c.typed;
        }
    }
}

TEST(ZoomField, BelowTheLimitEveryFrameRaisesItAndTheMenusHundredWins) {
    ToolbarHarness ui;
    ui.open(3);
    ui.frame();
    ui.projection().scale = 1000.0F;  // 0.075 %
    // Taking the action does not change the projection's scale, so the next frame finds the zoom
    // still too low and asks again.
    for (int i = 0; i < 2; ++i) {
        ui.frame();
        ASSERT_TRUE(ui.action<input::SetCameraZoom>().is_pending());
        EXPECT_FLOAT_EQ(ui.action<input::SetCameraZoom>().take()->zoom, 0.001F);
    }
    ui.click(C::ZoomField, ImGuiMouseButton_Right);
    ImGuiWindow* menu = ui.popup_window();
    ASSERT_NE(menu, nullptr);
    const ImVec2 hundred(menu->DC.CursorStartPos.x + 4.0F, menu->DC.CursorStartPos.y + 4.0F);
    ui.move(hundred);
    ui.frame();
    ui.gui_input(gui::PointerButton{ImGuiMouseButton_Left, true});
    ui.frame();
    (void)ui.action<input::SetCameraZoom>().take();
    // The action was emptied after the press frame, so what is pending next comes from the release
    // frame alone. There the field writes 0.001 and the menu 1.0, and the later write stays.
    ui.gui_input(gui::PointerButton{ImGuiMouseButton_Left, false});
    ui.frame();
    ASSERT_TRUE(ui.action<input::SetCameraZoom>().is_pending());
    EXPECT_FLOAT_EQ(ui.action<input::SetCameraZoom>().value->zoom, 1.0F) << "written after the field's clamp";
    EXPECT_FALSE(ui.popup_open());
}

TEST(RotationField, TypedAnglesNormaliseAndNonFiniteTextIsIgnored) {
    struct Case {
        const char* typed;
        std::optional<float> degrees;  // none: the rotation stays
    };
    // Angles wrap into 0 up to 360: -90 + 360 = 270, 450 - 360 = 90, and 360 becomes 0.
    for (const Case c : {Case{"-90", 270.0F}, Case{"450", 90.0F}, Case{"360", 0.0F}, Case{"45.5", 45.5F},
                         Case{"nan", std::nullopt}, Case{"inf", std::nullopt}, Case{"-inf", std::nullopt}}) {
        ToolbarHarness ui;
        ui.open(3);
        // A non-zero start makes an ignored text distinguishable from one that reset the rotation
        // to 0.
        ui.transform().rotation = 0.5F;
        ui.frame();
        ui.start_typing(C::RotationField, c.typed);
        finish(ui, End::Enter);
        const float rotation = ui.transform().rotation;
        ASSERT_TRUE(std::isfinite(rotation)) << c.typed;
        if (c.degrees) {
            EXPECT_NEAR(current_rotation_degrees(ui.transform()), *c.degrees, 1e-3) << c.typed;
        } else {
            EXPECT_EQ(rotation, 0.5F) << c.typed;
        }
    }
}

TEST(RotationField, TheMenusEntrySetsTheAngleAndClosesTheMenu) {
    ToolbarHarness ui;
    ui.open(3);
    ui.frame();
    ui.click(C::RotationField, ImGuiMouseButton_Right);
    ImGuiWindow* menu = ui.popup_window();
    ASSERT_NE(menu, nullptr);
    ui.imgui();
    // An entry is 20 pixels high plus the spacing. Two rows and 10 pixels down is the middle of
    // the third entry, 180 degrees.
    const float row = ImGui::GetStyle().ItemSpacing.y + 20.0F;
    ui.click(ImVec2(menu->DC.CursorStartPos.x + 10.0F, menu->DC.CursorStartPos.y + 2 * row + 10.0F));
    EXPECT_EQ(ui.transform().rotation, std::numbers::pi_v<float>);
    EXPECT_FALSE(ui.popup_open());
    EXPECT_NEAR(current_rotation_degrees(ui.transform()), 180.0F, 1e-4);
}

TEST(ViewValues, ZoomPercentAndRotationDegrees) {
    render::Transform transform;
    VitrelCameraEffects effects;
    struct Zoom {
        float scale, width, factor, dpi, percent;
    };
    // The expected percent is 100 * factor * 72 / (dpi * scale): 7200 / 96 = 75 in the first case,
    // and twice the 100 of the second case with a factor of 2. The viewport's width varies without
    // affecting the result.
    for (const Zoom z : {Zoom{1.0F, 1000.0F, 1.0F, 96.0F, 75.0F}, Zoom{0.75F, 1000.0F, 1.0F, 96.0F, 100.0F},
                         Zoom{0.75F, 1000.0F, 2.0F, 96.0F, 200.0F}, Zoom{1.0F, 500.0F, 1.0F, 72.0F, 100.0F},
                         Zoom{0.001F, 10.0F, 1.0F, 72.0F, 100000.0F}}) {
        settings::AppSettings s;
        s.screen_dpi = z.dpi;
        const ToolbarCamera camera{.scale = z.scale,
                                   .viewport = {.width = z.width, .height = 100.0F, .scale_factor = z.factor},
                                   .view_size = {},
                                   .transform = transform,
                                   .effects = effects};
        EXPECT_FLOAT_EQ(current_zoom_percent(camera, s), z.percent) << z.scale << " " << z.factor << " " << z.dpi;
    }
    const float pi = std::numbers::pi_v<float>;
    struct Angle {
        float radians, degrees;
    };
    // Whole turns are removed: 7 * pi / 2 is 630 degrees, less 360 is 270. Non-finite angles read
    // as 0.
    for (const Angle a : {Angle{0.0F, 0.0F}, Angle{pi / 2, 90.0F}, Angle{-pi / 2, 270.0F}, Angle{pi, 180.0F},
                          Angle{2 * pi, 0.0F}, Angle{7 * pi / 2, 270.0F}, Angle{NAN, 0.0F}, Angle{INFINITY, 0.0F}}) {
        transform.rotation = a.radians;
        EXPECT_NEAR(current_rotation_degrees(transform), a.degrees, 1e-3) << a.radians;
    }
    // The menu's angles must stay in quarter-turn order, starting from 0.
    for (int i = 0; i < 4; ++i) {
        transform.rotation = ROTATION_MENU_ANGLES[i];
        EXPECT_NEAR(current_rotation_degrees(transform), 90.0F * static_cast<float>(i), 1e-4) << i;
    }
}

}  // namespace
}  // namespace qx::core::ui
