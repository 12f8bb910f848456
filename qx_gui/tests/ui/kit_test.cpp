// The widget kit, in a headless GUI: typed numbers, editors and focus, tooltips, disabled
// regions, rich text, and text that is shown verbatim.

#include "qx_gui/headless_gui.hpp"
#include "qx_gui/kit/editors.hpp"
#include "qx_gui/kit/text.hpp"

#include <gtest/gtest.h>
#include <imgui_internal.h>

#include <cmath>
#include <array>
#include <limits>

namespace qx::gui::kit {
namespace {

// Pins what parse_number accepts. Spaces are dropped even between digits, so " 1 2 " is 12, and
// the Unicode minus sign counts as a minus. The whole text has to be a number: "12abc", "1e", a
// decimal comma and hexadecimal all give no value.
TEST(ParseNumber, TypedText) {
    const double inf = std::numeric_limits<double>::infinity();
    struct Case {
        const char* text;
        std::optional<double> value;
    };
    // The minus sign's bytes and the digit are separate literals because a hex escape takes in
    // every hex digit after it; joined, the 5 would become part of the last escape.
    const Case cases[] = {
        {"12", 12.0},          {"12abc", std::nullopt}, {" 1 2 ", 12.0},     {"\xE2\x88\x92" "5", -5.0},
        {"1e3", 1000.0},       {"-2.5E-1", -0.25},      {"+7", 7.0},         {".5", 0.5},
        {"inf", inf},          {"-infinity", -inf},     {"", std::nullopt},  {"  ", std::nullopt},
        {"--1", std::nullopt}, {"1,5", std::nullopt},   {"0x10", std::nullopt}, {"1e", std::nullopt},
    };
    for (const Case& c : cases) EXPECT_EQ(parse_number(c.text), c.value) << '"' << c.text << '"';
    // NaN compares unequal to itself, so it cannot be a row in the table and is checked with
    // isnan.
    const std::optional<double> nan = parse_number("nan");
    ASSERT_TRUE(nan.has_value());
    EXPECT_TRUE(std::isnan(*nan));
}

// One drag-value field in a window at the top left, and a second widget to click away to.
struct DragField {
    HeadlessGui gui;
    double value = 5.0;
    // With a speed of 1 and no decimals, one pixel of dragging is one unit, which lets the drag
    // test count in pixels.
    DragValueOptions options{.min = 0.0, .max = 100.0, .speed = 1.0, .decimals = 0, .suffix = {}};
    Response last;
    ImRect elsewhere;

    // Runs one GUI frame. Input queued on gui beforehand is seen by this frame, and last then
    // holds the drag value's response from it.
    void frame() {
        gui.frame([&] {
            ImGui::SetNextWindowPos(ImVec2(0, 0));
            ImGui::SetNextWindowSize(ImVec2(400, 300));
            ImGui::Begin("##drag", nullptr, ImGuiWindowFlags_NoTitleBar | ImGuiWindowFlags_NoMove);
            last = drag_value(WidgetId::named("value"), value, options);
            button("other", WidgetId::named("other"));
            // The last item is replaced by each new widget, so the button's rectangle has to be
            // read straight after it is drawn.
            elsewhere = ImGui::GetCurrentContext()->LastItemData.Rect;
            ImGui::End();
        });
    }
    // Moving, pressing and releasing each get a frame, so the widget is hovered before the press
    // and sees press and release as separate states.
    void click(ImVec2 at) {
        gui.move_pointer(at.x, at.y);
        frame();
        gui.press();
        frame();
        gui.release();
        frame();
    }
    void key_press(ImGuiKey key) {
        gui.key(key, true);
        frame();
        gui.key(key, false);
        frame();
    }
    // One click, then the text typed over the selected number.
    void start_typing(const char* text) {
        // The field has to be drawn once before last.rect holds a place to click.
        frame();
        click(last.rect.GetCenter());
        frame();
        frame();  // the text field holds the keyboard
        gui.type(text);  // over the whole number, which is selected
        frame();
    }
};

// The typed 42 is held apart from the value until the edit ends. Enter and a press on the other
// button store it; Escape drops it and the starting 5 stays.
TEST(DragValue, TypedValueAppliesOnEnterOrFocusLossAndEscapeCancels) {
    enum class End { Enter, ClickElsewhere, Escape };
    struct Case {
        End end;
        double expected;
    };
    // A new field for each ending starts at 5 again, so a result of 5 means that nothing was
    // applied.
    for (const Case c : {Case{End::Enter, 42.0}, Case{End::ClickElsewhere, 42.0}, Case{End::Escape, 5.0}}) {
        DragField field;
        field.start_typing("42");
        field.frame();
        EXPECT_EQ(field.value, 5.0);  // nothing stored while typing
        bool changed_on_apply = false;
        switch (c.end) {
            case End::Enter: field.gui.key(ImGuiKey_Enter, true); break;
            // The pointer moves in a frame of its own, so the other button is already under it
            // when the press arrives. That press is handled by the frame after the switch, like
            // the key presses of the other two endings.
            case End::ClickElsewhere: field.gui.move_pointer(field.elsewhere.GetCenter().x, field.elsewhere.GetCenter().y); field.frame(); field.gui.press(); break;
            case End::Escape: field.gui.key(ImGuiKey_Escape, true); break;
        }
        field.frame();
        changed_on_apply = field.last.changed;
        field.frame();
        // The change may be reported in either of the two frames after the ending, so both are
        // combined before the check.
        changed_on_apply = changed_on_apply || field.last.changed;
        EXPECT_EQ(field.value, c.expected) << static_cast<int>(c.end);
        EXPECT_EQ(changed_on_apply, c.expected != 5.0);
        EXPECT_FALSE(field.gui.context().current_capture().keyboard_focus);
    }
}

// Text that parses is clamped to 0..100: 250 and inf give 100, and -3 gives 0. NaN ends at the
// minimum, 0. Text that does not parse, such as "12abc", leaves the starting 5 in place.
TEST(DragValue, TypedTextIsParsedAndClampedOrIgnored) {
    struct Case {
        const char* typed;
        double expected;
    };
    for (const Case c : {Case{"250", 100.0}, Case{"\xE2\x88\x92" "3", 0.0}, Case{" 1 2 ", 12.0}, Case{"12abc", 5.0},
                         Case{"inf", 100.0}, Case{"nan", 0.0}}) {
        DragField field;
        field.start_typing(c.typed);
        field.key_press(ImGuiKey_Enter);
        EXPECT_EQ(field.value, c.expected) << c.typed;
    }
}

// The counterpart of the default behaviour: with this option the 42 is stored without Enter or a
// loss of focus.
TEST(DragValue, ApplyWhileTypingStoresEachEdit) {
    DragField field;
    field.options.apply_while_typing = true;
    field.start_typing("42");
    field.frame();
    EXPECT_EQ(field.value, 42.0);
}

TEST(DragValue, ClampOnDrawIsAChangeAndDraggingMovesBySpeed) {
    DragField field;
    // A value set from outside the range is corrected by drawing alone. The first frame turns 500
    // into 100 and reports a change; the second finds 100 in range and reports none.
    field.value = 500.0;
    field.frame();
    EXPECT_EQ(field.value, 100.0);
    EXPECT_TRUE(field.last.changed);
    field.frame();
    EXPECT_FALSE(field.last.changed);
    field.value = 50.0;
    field.frame();
    const ImVec2 at = field.last.rect.GetCenter();
    field.gui.move_pointer(at.x, at.y);
    field.frame();
    field.gui.press();
    field.frame();
    // The steps go to 10 and then 30 pixels from the press. At speed 1 the result is 50 + 30 = 80,
    // so the pixels spent on passing the threshold count as well.
    field.gui.move_pointer(at.x + 10, at.y);  // past the drag threshold
    field.frame();
    field.gui.move_pointer(at.x + 30, at.y);
    field.frame();
    field.gui.release();
    field.frame();
    EXPECT_EQ(field.value, 50.0 + 30.0);
    field.frame();
    EXPECT_FALSE(field.gui.context().current_capture().keyboard_focus);  // a drag does not start typing
}

// Two text fields: the find kind (Enter keeps focus, Escape keeps the text) and a plain one.
struct TwoFields {
    HeadlessGui gui;
    std::string find = "old";
    std::string plain = "old";
    // A focus request for the next frame only. frame() clears it once it is passed on; left set,
    // it would pull the focus back on every frame and hide the effect of Tab, Enter or Escape.
    const char* request = nullptr;
    bool find_focused = false;
    bool plain_focused = false;

    void frame() {
        gui.frame([&] {
            ImGui::SetNextWindowPos(ImVec2(0, 0));
            ImGui::SetNextWindowSize(ImVec2(400, 300));
            ImGui::Begin("##fields");
            if (request != nullptr) request_focus(WidgetId::named(request));
            request = nullptr;
            text_field(WidgetId::named("find"), find, TextFieldOptions{.enter_keeps_focus = true, .escape_keeps_text = true});
            text_field(WidgetId::named("plain"), plain);
            // Both states are read after both fields are drawn, so they describe the same moment
            // of the frame.
            find_focused = has_focus(WidgetId::named("find"));
            plain_focused = has_focus(WidgetId::named("plain"));
            ImGui::End();
        });
    }
    // Any name other than "find" is answered with the plain field's state.
    bool focused(std::string_view name) const { return name == "find" ? find_focused : plain_focused; }
    // One frame makes the request and two more let the focus settle before a test types or presses
    // a key.
    void focus(const char* name) {
        request = name;
        frame();
        frame();
        frame();
    }
    void press(ImGuiKey key) {
        gui.key(key, true);
        frame();
        gui.key(key, false);
        frame();
    }
};

// Tab is pressed while the find field has the focus, and the focus has to go to the next field
// drawn. Checking both fields shows that it moved and is not held twice.
TEST(TextField, FocusByIdThenTabMovesOn) {
    TwoFields fields;
    fields.frame();
    fields.focus("find");
    EXPECT_TRUE(fields.focused("find"));
    EXPECT_TRUE(fields.gui.context().capture().keyboard_focus);
    fields.press(ImGuiKey_Tab);
    fields.frame();
    EXPECT_TRUE(fields.focused("plain"));
    EXPECT_FALSE(fields.focused("find"));
}

// Both fields start as "old" and get an X typed at the end. The find field's options make Enter
// keep the focus and Escape keep "oldX"; the plain field loses the focus on both keys and goes
// back to "old" on Escape.
TEST(TextField, FindKeepsFocusOnEnterAndTextOnEscapeOthersRevert) {
    struct Case {
        const char* field;
        ImGuiKey key;
        bool keeps_focus;
        const char* text;
    };
    const Case cases[] = {
        {"find", ImGuiKey_Enter, true, "oldX"},
        {"find", ImGuiKey_Escape, false, "oldX"},
        {"plain", ImGuiKey_Enter, false, "oldX"},
        {"plain", ImGuiKey_Escape, false, "old"},
    };
    for (const Case& c : cases) {
        TwoFields fields;
        fields.frame();
        fields.focus(c.field);
        // End puts the cursor after the text and drops any selection. Without it, the X could
        // replace selected text and give "X" instead of "oldX".
        fields.gui.key(ImGuiKey_End, true);
        fields.frame();
        fields.gui.key(ImGuiKey_End, false);
        fields.gui.type("X");
        fields.frame();
        fields.press(c.key);
        fields.frame();
        const std::string& text = std::string_view(c.field) == "find" ? fields.find : fields.plain;
        EXPECT_EQ(text, c.text) << c.field << " " << c.key;
        EXPECT_EQ(fields.focused(c.field), c.keeps_focus) << c.field << " " << c.key;
    }
}

TEST(Tooltip, ShowsOnlyAfterTheHoverDelay) {
    HeadlessGui gui;
    gui.context().base_style().HoverDelayNormal = 0.3F;
    gui.context().mark_style_changed();
    // Each frame advances the clock by 0.05 s, so the 0.3 s delay takes about six frames, whatever
    // the real speed of the test.
    gui.set_clock_step(0.05F);
    bool shown = false;
    ImRect item;
    auto frame = [&] {
        gui.frame([&] {
            ImGui::SetNextWindowPos(ImVec2(0, 0));
            ImGui::Begin("##tips");
            label("hover me");
            item = ImGui::GetCurrentContext()->LastItemData.Rect;
            item_tooltip("the tip");
            ImGui::End();
        });
        // ImGui names its first tooltip window this way. The window can outlive the tooltip, so
        // finding it is not enough; it also has to be active in this frame.
        ImGuiWindow* tooltip = ImGui::FindWindowByName("##Tooltip_00");
        shown = tooltip != nullptr && tooltip->Active;
    };
    // This frame runs before the pointer is on the label; it exists to find the label's rectangle.
    frame();
    gui.move_pointer(item.GetCenter().x, item.GetCenter().y);
    double hovered_at = -1.0;
    double shown_at = -1.0;
    // Twenty steps of 0.05 s make one second, well beyond the delay, so a tooltip that does not
    // appear ends the loop and fails the assertion below.
    for (int i = 0; i < 20 && shown_at < 0; ++i) {
        frame();
        if (hovered_at < 0) hovered_at = gui.clock();
        if (shown) shown_at = gui.clock();
    }
    ASSERT_GE(shown_at, 0.0);
    // The tooltip can appear only on a frame, so it may be up to one step late: between 0.30 and
    // 0.35 s after the first hovered frame. The 1e-6 allows for rounding in the summed clock.
    EXPECT_GE(shown_at - hovered_at, 0.3 - 1e-6);
    EXPECT_LE(shown_at - hovered_at, 0.3 + 0.05 + 1e-6);
}

// The same clicks are run with the region enabled and disabled. The enabled run must count one
// click, which shows that the pointer really hits the button and that the zero comes from the
// disabling.
TEST(DisabledRegion, ButtonIgnoresClicks) {
    for (bool disabled : {false, true}) {
        HeadlessGui gui;
        int clicks = 0;
        ImRect rect;
        auto frame = [&] {
            gui.frame([&] {
                ImGui::SetNextWindowPos(ImVec2(0, 0));
                ImGui::Begin("##buttons");
                // The region is opened in both runs, with false in the enabled one, so the
                // end_disabled below has its partner either way.
                begin_disabled(disabled);
                const Response r = button("Save", WidgetId::named("save"));
                end_disabled();
                rect = r.rect;
                // Clicks are added up over all frames, so one reported a second time would fail
                // the test too.
                clicks += r.clicked ? 1 : 0;
                ImGui::End();
            });
        };
        frame();
        gui.move_pointer(rect.GetCenter().x, rect.GetCenter().y);
        frame();
        gui.press();
        frame();
        gui.release();
        frame();
        EXPECT_EQ(clicks, disabled ? 0 : 1);
    }
}

TEST(RichText, BlockWidthIsTheSumOfItsRuns) {
    HeadlessGui gui(*debian_test_fonts(), "proportional", 14.0F);
    // The runs differ in size and slant, so a block measured with a single font size would not
    // match the sum.
    const TextRun runs[] = {
        {.text = "Page ", .family = {}, .points = 14.0F, .color = 0, .italic = false},
        {.text = "12", .family = {}, .points = 20.0F, .color = IM_COL32(255, 0, 0, 255), .italic = false},
        {.text = " of 30", .family = {}, .points = 8.0F, .color = 0, .italic = true},
    };
    // The second pass checks that the measurements also agree once the fonts and the window have
    // been used before.
    for (int i = 0; i < 2; ++i) {
        gui.frame([&] {
            ImGui::Begin("##rich");
            float sum = 0.0F;
            float tallest = 0.0F;
            for (const TextRun& run : runs) {
                // A span of one run measures that run by itself. Widths add up without gaps, while
                // the height of the block is that of its tallest run.
                const ImVec2 one = rich_text_size(std::span(&run, 1));
                sum += one.x;
                tallest = std::max(tallest, one.y);
            }
            const Response block = rich_text(runs);
            EXPECT_FLOAT_EQ(block.rect.GetWidth(), sum);
            EXPECT_FLOAT_EQ(block.rect.GetHeight(), tallest);
            ImGui::End();
        });
    }
}

// Text from documents is data: format directives and "##" are shown as they are.
TEST(VerbatimText, FormatAndIdSyntaxShowAsTyped) {
    HeadlessGui gui;
    const std::string text = "%s%n##x";
    gui.frame([&] {
        ImGui::Begin("##verbatim");
        // The last argument tells ImGui not to stop at "##", so this is the width of all the
        // characters.
        const float full = ImGui::CalcTextSize(text.data(), text.data() + text.size(), false).x;
        // Makes sure that "##x" adds to the width. If it did not, the checks below would pass even
        // for a widget that hides it.
        EXPECT_GT(full, ImGui::CalcTextSize("%s%n").x);
        label(text);
        EXPECT_FLOAT_EQ(ImGui::GetCurrentContext()->LastItemData.Rect.GetWidth(), full);
        const Response b = button(text, WidgetId::of(0));
        EXPECT_FLOAT_EQ(b.rect.GetWidth(), full + 2 * ImGui::GetStyle().FramePadding.x);
        const Response s = selectable(text, WidgetId::of(1), false);
        // Only a lower bound, since a selectable may be wider than its text.
        EXPECT_GE(s.rect.GetWidth(), full);
        // Same text, different ids: two widgets, not one.
        EXPECT_NE(WidgetId::of(0).value, WidgetId::of(1).value);
        ImGui::End();
    });
}

}  // namespace
}  // namespace qx::gui::kit

namespace qx::gui::kit {
namespace {

// Choosing an entry in a submenu closes the submenu and the menu that holds it.
TEST(Menu, ChoosingAnEntryClosesTheWholeChain) {
    HeadlessGui gui;
    bool top_open = false;
    ImRect sub_header;
    ImRect entry;
    int chosen = 0;
    auto frame = [&] {
        gui.frame([&] {
            ImGui::SetNextWindowPos(ImVec2(0, 0));
            ImGui::Begin("##menu_host");
            // The popup is opened on the first frame alone. Opening it again on later frames would
            // undo the closing that this test looks for.
            if (ImGui::GetFrameCount() == 1) ImGui::OpenPopup("top");
            top_open = ImGui::BeginPopup("top");
            if (top_open) {
                const bool sub = ImGui::BeginMenu("sub");
                // Read before the entry is drawn, because the entry would replace the submenu's
                // header as the last item.
                sub_header = ImGui::GetCurrentContext()->LastItemData.Rect;
                if (sub) {
                    const Response r = menu_entry("%s entry##x", WidgetId::of(0));
                    entry = r.rect;
                    chosen += r.clicked ? 1 : 0;
                    ImGui::EndMenu();
                }
                ImGui::EndPopup();
            }
            ImGui::End();
        });
    };
    frame();
    frame();
    // Resting the pointer on the header is what opens the submenu; it is not clicked. The second
    // frame gives the submenu time to draw its entry.
    gui.move_pointer(sub_header.GetCenter().x, sub_header.GetCenter().y);
    frame();
    frame();
    // The entry's rectangle is empty until the submenu has been drawn, so this stops the test
    // before it clicks at a meaningless place.
    ASSERT_GT(entry.GetWidth(), 0.0F);
    gui.move_pointer(entry.GetCenter().x, entry.GetCenter().y);
    frame();
    frame();
    gui.press();
    frame();
    gui.release();
    frame();
    // top_open is set before the entry handles its click, so the frame with the click still sees
    // the menu open. The closing shows one frame later.
    frame();
    EXPECT_EQ(chosen, 1);
    EXPECT_FALSE(top_open);
}

}  // namespace
}  // namespace qx::gui::kit

namespace qx::gui::kit {
namespace {

// A combo box: a choice's hover text; a click on another choice is a change, reported once.
TEST(Combo, ChoicesHoverAndChange) {
    HeadlessGui gui;
    const std::array<std::string_view, 3> names{"One##a", "Two", "%d"};
    std::size_t current = 0;
    Response last;
    ImRect frame_rect;
    auto frame = [&] {
        gui.frame([&] {
            ImGui::SetNextWindowPos(ImVec2(0, 0));
            ImGui::SetNextWindowSize(ImVec2(300, 300));
            ImGui::Begin("##combo_host");
            last = combo(WidgetId::named("choice"), current, names.size(), [&](std::size_t i) { return names[i]; },
                         [&](std::size_t i) { return i == 1 ? std::optional<std::string_view>("the second") : std::nullopt; });
            // The rectangle is kept only from frames without an open popup, so it stays that of
            // the closed box, which is what the test clicks.
            if (!ImGui::IsPopupOpen("", ImGuiPopupFlags_AnyPopupId)) frame_rect = last.rect;
            ImGui::End();
        });
    };
    auto click_at = [&](ImVec2 at) {
        gui.move_pointer(at.x, at.y);
        frame();
        gui.press();
        frame();
        gui.release();
        frame();
    };
    // Works out a point inside a choice from the popup's layout: rows start at the content origin
    // and are one text line plus the item spacing apart. Choice 1 is one such step down, then 10
    // pixels right and 4 down to land within the row. The popup must exist already.
    auto choice_centre = [&](std::size_t i) {
        ImGuiWindow* popup = ImGui::FindWindowByName("##Combo_00");
        const float line = ImGui::GetTextLineHeight() + ImGui::GetStyle().ItemSpacing.y;
        return ImVec2(popup->DC.CursorStartPos.x + 10, popup->DC.CursorStartPos.y + line * static_cast<float>(i) + 4);
    };
    frame();
    click_at(frame_rect.GetCenter());
    ASSERT_NE(ImGui::FindWindowByName("##Combo_00"), nullptr);
    frame();  // the popup in its place
    // Choice 1 is the one with a hover text, so resting on it has to bring up a tooltip while the
    // popup is open.
    gui.move_pointer(choice_centre(1).x, choice_centre(1).y);
    frame();
    frame();
    ImGuiWindow* tooltip = ImGui::FindWindowByName("##Tooltip_00");
    EXPECT_TRUE(tooltip != nullptr && tooltip->Active);
    bool changed = false;
    gui.press();
    frame();
    gui.release();
    frame();
    // Taken from the frame that handled the release, before another frame replaces the response.
    // The frame after it has to report no change although current stays 1.
    changed = last.changed;
    EXPECT_EQ(current, 1U);
    EXPECT_TRUE(changed);
    frame();
    EXPECT_FALSE(last.changed);
}

}  // namespace
}  // namespace qx::gui::kit

namespace qx::gui::kit {
namespace {

// A widget that is not a text field holds the keyboard after its click: Escape, Tab or a press
// elsewhere take it back unless it is locked.
TEST(HeldFocus, EscapeTabOrAPressElsewhereTakeItBackUnlessLocked) {
    enum class Leave { Escape, Tab, PressElsewhere, Release };
    struct Case {
        Leave leave;
        bool locked;
        bool kept;
    };
    // A lock holds against Escape, Tab and a press elsewhere. The last row shows its limit:
    // release_focus takes the focus back even from a locked widget.
    const Case cases[] = {{Leave::Escape, false, false},         {Leave::Tab, false, false},
                          {Leave::PressElsewhere, false, false}, {Leave::Escape, true, true},
                          {Leave::Tab, true, true},              {Leave::PressElsewhere, true, true},
                          {Leave::Release, true, false}};
    for (const Case& c : cases) {
        HeadlessGui gui;
        ImRect capture_rect;
        bool focused = false;
        bool release = false;
        auto frame = [&] {
            gui.frame([&] {
                ImGui::SetNextWindowPos(ImVec2(0, 0));
                ImGui::SetNextWindowSize(ImVec2(300, 200));
                ImGui::Begin("##held");
                const Response r = button("Press a key", WidgetId::named("capture"));
                // The focus is taken in the frame of the click alone. Taking it on every frame
                // would restore it at once and hide whether the widget had lost it.
                if (r.clicked) hold_focus(WidgetId::named("capture"), c.locked);
                // Runs before has_focus is read, so the focused flag of the same frame can already
                // reflect the release.
                if (release) release_focus();
                capture_rect = r.rect;
                focused = has_focus(WidgetId::named("capture"));
                ImGui::End();
            });
        };
        frame();
        gui.move_pointer(capture_rect.GetCenter().x, capture_rect.GetCenter().y);
        frame();
        gui.press();
        frame();
        gui.release();
        frame();
        // The table means nothing unless the click gave the widget the focus, so the test stops
        // here if it did not.
        ASSERT_TRUE(focused);
        EXPECT_TRUE(gui.context().capture().keyboard_focus);
        switch (c.leave) {
            case Leave::Escape: gui.key(ImGuiKey_Escape, true); break;
            case Leave::Tab: gui.key(ImGuiKey_Tab, true); break;
            // The point lies inside the 300 x 200 window but away from the button at its top left.
            // The pointer gets there in its own frame, so the press does not land on the button.
            case Leave::PressElsewhere: gui.move_pointer(250, 150); frame(); gui.press(); break;
            case Leave::Release: release = true; break;
        }
        frame();
        frame();
        EXPECT_EQ(focused, c.kept) << static_cast<int>(c.leave) << c.locked;
        // What the GUI reports about the keyboard has to agree with the widget's own state, or
        // keybindings would stay blocked after the focus is gone.
        EXPECT_EQ(gui.context().capture().keyboard_focus, c.kept);
    }
}

}  // namespace
}  // namespace qx::gui::kit
