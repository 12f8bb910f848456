// Widgets driven headless: clicks, typing and the key mask, cursors, the UI scale.
#include "qx_gui/headless_gui.hpp"
#include "qx_gui/input_mask.hpp"

#include <gtest/gtest.h>
#include <imgui.h>

#include <string>

namespace qx::gui {
namespace {

// A window pinned at the top left, so its widgets sit at known points.
template <class Body>
void pinned_window(Body&& body) {
    ImGui::SetNextWindowPos(ImVec2(0, 0));
    ImGui::SetNextWindowSize(ImVec2(300, 200));
    ImGui::Begin("pinned", nullptr, ImGuiWindowFlags_NoDecoration);
    body();
    ImGui::End();
}

ImVec2 centre_of_last_item() {
    const ImVec2 min = ImGui::GetItemRectMin();
    const ImVec2 max = ImGui::GetItemRectMax();
    return ImVec2((min.x + max.x) / 2, (min.y + max.y) / 2);
}

// A context made while another is current is set up itself (the toolkit keeps the current one).
TEST(GuiFrame, EveryContextSavesNoSettingsFile) {
    HeadlessGui first;
    first.context().make_current();
    HeadlessGui second;
    for (HeadlessGui* gui : {&first, &second}) {
        EXPECT_EQ(gui->context().io().IniFilename, nullptr);
        EXPECT_EQ(gui->context().io().LogFilename, nullptr);
    }
}

TEST(GuiFrame, AButtonClickedAtItsCentreReportsTheClickOnRelease) {
    HeadlessGui gui;
    ImVec2 centre;
    bool clicked = false;
    auto draw = [&] {
        pinned_window([&] {
            ImGui::Dummy(ImVec2(10, 40));
            clicked = ImGui::Button("Open", ImVec2(80, 30));
            centre = centre_of_last_item();
        });
    };
    // The window is shown for two frames first: in the frame right after a window appears, the
    // toolkit's keyboard navigation claims its first item.
    gui.frame(draw);
    gui.frame(draw);
    ASSERT_GT(centre.y, 40.0F);

    gui.move_pointer(centre.x, centre.y);
    gui.press();
    gui.frame(draw);
    EXPECT_FALSE(clicked);
    EXPECT_TRUE(gui.context().capture().pointer);

    gui.release();
    gui.frame(draw);
    EXPECT_TRUE(clicked);

    // A press outside the button and a release on it is no click.
    gui.move_pointer(centre.x, 5);
    gui.press();
    gui.frame(draw);
    gui.move_pointer(centre.x, centre.y);
    gui.release();
    gui.frame(draw);
    EXPECT_FALSE(clicked);
}

// The GUI asks for the next frame while something will change without input: a hover delay that
// runs, a release left for the frame after its press, the frames after input; then it rests.
TEST(GuiFrame, WantsAFrameSoonWhileAHoverDelayRunsOrInputWaitsThenRests) {
    HeadlessGui gui;
    gui.set_clock_step(0.1F);  // the reactive loop's short wait
    ImVec2 centre;
    bool clicked = false;
    bool hover_text = false;
    auto draw = [&] {
        pinned_window([&] {
            ImGui::Dummy(ImVec2(10, 40));
            clicked = ImGui::Button("Open", ImVec2(80, 30));
            centre = centre_of_last_item();
            hover_text = ImGui::IsItemHovered(ImGuiHoveredFlags_DelayNormal | ImGuiHoveredFlags_Stationary);
            if (hover_text) ImGui::SetTooltip("Opens a file");
        });
    };
    // Frames while the GUI asks for them (at most 50); whether one of them clicked.
    const auto frames_asked_for = [&] {
        bool any_click = false;
        for (int frames = 0; frames < 50 && gui.context().wants_frame_soon(); ++frames) {
            gui.frame(draw);
            any_click = any_click || clicked;
        }
        return any_click;
    };
    gui.move_pointer(290, 190);
    gui.frame(draw);
    frames_asked_for();
    ASSERT_FALSE(gui.context().wants_frame_soon()) << "nothing pending: the GUI rests";

    gui.move_pointer(centre.x, centre.y);
    gui.frame(draw);
    EXPECT_FALSE(hover_text);
    frames_asked_for();
    EXPECT_TRUE(hover_text) << "the hover text shows in a frame asked for";
    EXPECT_FALSE(gui.context().wants_frame_soon());

    gui.press();
    gui.release();  // within the same frame, as a tap
    gui.frame(draw);
    EXPECT_FALSE(clicked) << "the release is left for the next frame";
    EXPECT_TRUE(frames_asked_for()) << "the click acts in a frame asked for";
    EXPECT_FALSE(gui.context().wants_frame_soon());
}

TEST(GuiFrame, TypingIntoATextFieldTakesEveryKeyUntilEscapeLeavesIt) {
    HeadlessGui gui;
    std::string text(64, '\0');
    ImVec2 field;
    auto draw = [&] {
        pinned_window([&] {
            ImGui::InputText("##query", text.data(), text.size());
            field = centre_of_last_item();
        });
    };
    GuiInputMask<ImGuiKey> mask;
    bool had_focus = false;
    auto run = [&](bool escape_pressed) {
        mask.clear();
        gui.frame(draw);
        const GuiFrameCapture& capture = gui.context().capture();
        mask.finish_run(capture.keyboard_focus, had_focus, escape_pressed, ImGuiKey_Escape,
                        capture.pointer);
        had_focus = capture.keyboard_focus;
    };

    run(false);
    run(false);
    EXPECT_FALSE(mask.masks({}, ImGuiKey_F));

    gui.move_pointer(field.x, field.y);
    gui.press();
    run(false);
    gui.release();
    run(false);
    gui.type("fïnd 漢");
    run(false);
    EXPECT_STREQ(text.c_str(), "fïnd 漢");
    EXPECT_TRUE(gui.context().capture().keyboard_focus);
    EXPECT_TRUE(mask.masks({}, ImGuiKey_F)) << "a plain key goes to the field";
    EXPECT_TRUE(mask.masks({.control = true}, ImGuiKey_O));

    // Escape leaves the field; that press belongs to the GUI, later ones do not.
    gui.key(ImGuiKey_Escape, true);
    run(true);
    EXPECT_FALSE(gui.context().capture().keyboard_focus);
    EXPECT_FALSE(mask.masks({}, ImGuiKey_F));
    EXPECT_TRUE(mask.masks({.shift = true}, ImGuiKey_Escape));
    gui.key(ImGuiKey_Escape, false);
    run(false);
    EXPECT_FALSE(mask.masks({}, ImGuiKey_Escape));
}

TEST(GuiFrame, TheCursorFollowsTheHoveredWidgetUnlessAWidgetAsksForAnother) {
    HeadlessGui gui;
    std::string text(16, '\0');
    ImVec2 field;
    bool ask_help = false;
    auto draw = [&] {
        pinned_window([&] {
            ImGui::InputText("##f", text.data(), text.size());
            field = centre_of_last_item();
        });
        if (ask_help) {
            gui.context().set_cursor(GuiCursor::Help);
        }
    };
    gui.frame(draw);
    EXPECT_EQ(gui.context().cursor(), GuiCursor::Arrow);
    gui.move_pointer(field.x, field.y);
    gui.frame(draw);
    EXPECT_EQ(gui.context().cursor(), GuiCursor::TextInput);
    ask_help = true;
    gui.frame(draw);
    EXPECT_EQ(gui.context().cursor(), GuiCursor::Help);
    ask_help = false;
    gui.frame(draw);
    EXPECT_EQ(gui.context().cursor(), GuiCursor::TextInput) << "a request lasts one frame";
}

TEST(GuiFrame, AScaleSetDuringAFrameAppliesFromTheNextFrame) {
    auto fonts = debian_test_fonts();
    ASSERT_TRUE(fonts) << fonts.error();
    HeadlessGui gui(std::move(*fonts), "proportional", 14.0F);
    float font_size = 0;
    float padding = 0;
    auto draw = [&] {
        font_size = ImGui::GetFontSize();
        padding = ImGui::GetStyle().FramePadding.x;
    };
    gui.frame(draw);
    const float base_padding = padding;
    EXPECT_FLOAT_EQ(font_size, 14.0F);

    gui.frame([&] {
        gui.context().set_scale(2.0F);
        draw();
    });
    EXPECT_FLOAT_EQ(font_size, 14.0F);
    EXPECT_FLOAT_EQ(padding, base_padding);

    gui.frame(draw);
    EXPECT_FLOAT_EQ(font_size, 28.0F);
    EXPECT_FLOAT_EQ(padding, 2 * base_padding);
}

}  // namespace
}  // namespace qx::gui
