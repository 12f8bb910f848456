// The start page's recent-files list and the copy context menu.

#include "ui/overlays/start_page.hpp"

#include "../ui_harness.hpp"
#include "qx_gui/headless_gui.hpp"
#include "test_support.hpp"
#include "ui/overlays/copy_menu.hpp"

#include <gtest/gtest.h>

namespace qx::core::ui {
namespace {

// The start page alone in a window of the whole display, driven by a headless GUI (its built-in
// font: every text line is one font size tall).
struct StartPage {
    gui::HeadlessGui gui;
    settings::RecentFiles recent;
    // The panel puts its request here when a row is clicked. Nothing in this fixture takes it out,
    // so the test can read it afterwards.
    utils::Action<loading::LoadDocument> load;
    ImRect invitation;           // the last item drawn in the panel
    std::optional<ImVec2> rows;  // the list's first row's top left, when the list is shown

    // Draws one frame and then looks up where the list landed, so that clicks can be aimed without
    // repeating the panel's layout.
    void frame() {
        gui.frame([&] {
            start_page_panel(ImRect(0, 0, 800, 600), recent, &load);
            ImGuiWindow* panel = ImGui::FindWindowByName("##central_panel");
            // Cleared in each frame; otherwise a list that has disappeared would keep its last
            // position and still look shown.
            rows.reset();
            for (ImGuiWindow* w : ImGui::GetCurrentContext()->Windows) {
                // ImGui keeps windows in its list after they stop being drawn, so Active picks
                // those of this frame. A child window's name is built from its parent's name and
                // its own, hence the search for a part and not a comparison.
                if (w->Active && w->ParentWindow == panel && std::string_view(w->Name).find("##recent_files") != std::string_view::npos) {
                    rows = ImVec2(w->DC.CursorStartPos.x + gui::kit::units(RECENT_LIST_INDENT), w->DC.CursorStartPos.y);
                }
            }
        });
    }
    // The centres of row `i`'s cross and button.
    float row_height() const { return 2.0F * ImGui::GetFontSize() + 2.0F * gui::kit::units(8.0F) + gui::kit::units(4.0F); }
    // A row is two text lines, 8 units of padding above and below, and a 4 unit gap. The gap lies
    // under the row, so it is taken off before halving: with a 13 pixel font and one pixel per
    // unit the pitch is 46 and the centre is at 21. The list must be shown, as rows is read
    // unchecked.
    ImVec2 cross(int i) const {
        return ImVec2(rows->x + gui::kit::units(gui::kit::STYLE.icon_width) * 0.5F,
                      rows->y + row_height() * static_cast<float>(i) + (row_height() - gui::kit::units(4.0F)) * 0.5F);
    }
    ImVec2 button(int i) const { return ImVec2(cross(i).x + 40.0F, cross(i).y); }
    // Press and release go into separate frames because the click counts on release, and the
    // button must first have seen the press.
    void click(ImVec2 at) {
        gui.move_pointer(at.x, at.y);
        gui.press();
        frame();
        gui.release();
        frame();
    }
};

TEST(StartPage, RowsOpenAndRemoveRecentFiles) {
    StartPage page;
    page.frame();
    EXPECT_FALSE(page.rows) << "no list, no heading";

    page.recent.files = {settings::recent_file_from_path("/docs/a.pdf"), settings::recent_file_from_path("/docs/b.pdf")};
    page.frame();
    // ImGui finds the window under the pointer among those of the previous frame, so the list has
    // to be drawn once before it can be clicked.
    page.frame();
    ASSERT_TRUE(page.rows);
    page.click(page.button(1));
    ASSERT_TRUE(page.load.is_pending());
    EXPECT_EQ(page.load.value->path, "/docs/b.pdf");
    EXPECT_EQ(page.recent.files.size(), 2U) << "opening does not reorder the list";
    // dirty marks a change of the list; merely opening a file makes none.
    EXPECT_FALSE(page.recent.dirty);

    // The cross of the first row removes it; the others keep their order.
    page.click(page.cross(0));
    // Fatal, since the next line reads element 0.
    ASSERT_EQ(page.recent.files.size(), 1U);
    EXPECT_EQ(page.recent.files[0].path, "/docs/b.pdf");
    EXPECT_TRUE(page.recent.dirty);

    // Removing the last row: the invitation from the next frame on, and an empty file.
    page.recent.dirty = false;
    page.click(page.cross(0));
    EXPECT_TRUE(page.recent.files.empty());
    EXPECT_TRUE(page.recent.dirty);
    // rows was found in the frame that handled the click, when the list was still drawn, so one
    // more frame is needed to see it gone.
    page.frame();
    EXPECT_FALSE(page.rows);
    testing::TempDir dir;
    const auto file = dir.path() / "Recent.txt";
    testing::write_file(file, "/docs/b.pdf\n");
    // The path is in synced but no longer in files, so the update treats it as removed here and
    // does not bring it back from the file.
    page.recent.synced = {"/docs/b.pdf"};
    settings::update_recent_files_at(page.recent, 40, file);
    EXPECT_EQ(testing::read_file(file), "");
}

TEST(StartPage, FillsTheCentralAreaWithoutADocument) {
    testing::UiHarness ui;
    ui.frame();
    ui.gui_input(gui::PointerMoved{500.0F, 400.0F});
    ui.frame();
    EXPECT_TRUE(ui.mask().pointer) << "the start page is a panel";
    // The pointer stays where it was, so the change in the mask comes from the start page giving
    // way to the document.
    ui.open_document();
    ui.frame();
    ui.frame();
    EXPECT_FALSE(ui.mask().pointer);
}

// ---- the copy menu --------------------------------------------------------------------------------

struct CopyMenu {
    testing::UiHarness ui;
    // A loaded document is one of the states in which the copy menu is offered; without it, send
    // would store the texts but open nothing.
    CopyMenu() {
        document::Document& doc = ui.open_document();
        doc.load_status = document::LoadStatus::Loaded;
        ui.frame();
    }
    void send(std::optional<std::string> selection, std::optional<std::string> link) {
        ui.action<ShowCopyContextMenu>().send({std::move(selection), std::move(link)});
        ui.gui_input(gui::PointerMoved{300.0F, 200.0F});
        ui.frame();
        ui.frame();  // a new popup takes its size in its second frame
    }
    bool open() {
        ui.context().make_current();
        return copy_menu_open();
    }
    // The centre of the menu's entry `index` (top to bottom).
    ImVec2 entry(int index) {
        ui.context().make_current();
        // Reads the top of the popup stack, so a menu must be open; callers check open() first.
        ImGuiWindow* popup = ImGui::GetCurrentContext()->OpenPopupStack.back().Window;
        const float height = ImGui::GetFontSize() + 2.0F * gui::kit::units(4.0F);
        const ImVec2 start = popup->DC.CursorStartPos;
        // Entries are one height plus the style's spacing apart. With a height of 21 and a spacing
        // of 4, entry 0 is centred 10.5 below the start and entry 1 at 35.5.
        return ImVec2(start.x + 10.0F, start.y + height * 0.5F + static_cast<float>(index) * (height + ImGui::GetStyle().ItemSpacing.y));
    }
    void press_at(ImVec2 at) {
        ui.gui_input(gui::PointerMoved{at.x, at.y});
        ui.gui_input(gui::PointerButton{ImGuiMouseButton_Left, true});
        ui.frame();
        ui.gui_input(gui::PointerButton{ImGuiMouseButton_Left, false});
        ui.frame();
    }
    std::string clipboard() {
        ui.context().make_current();
        const char* text = ImGui::GetClipboardText();
        // ImGui may return null here, and a std::string must not be built from null.
        return text != nullptr ? text : "";
    }
    // Refers to the live state, so a call after a frame sees what that frame changed.
    const CopyMenuState& texts() { return ui.state().copy_menu; }
};

TEST(CopyMenu, AChoiceCopiesItsTextAndClearsBoth) {
    struct Case {
        const char* name;
        std::optional<std::string> selection, link;
        int entry;
        const char* copied;
    };
    // The selection stands above the link, so with both texts the link is entry 1. A missing text
    // leaves no empty entry: a link on its own moves up to 0.
    const Case cases[] = {{"both, the link", "selected words", "https://example.org/a", 1, "https://example.org/a"},
                          {"both, the selection", "selected words", "https://example.org/a", 0, "selected words"},
                          {"only a link: one entry", std::nullopt, "https://example.org/b", 0, "https://example.org/b"},
                          {"only a selection", "alone", std::nullopt, 0, "alone"}};
    for (const Case& c : cases) {
        // A new fixture for each case, so that no popup or stored text carries over.
        CopyMenu menu;
        menu.send(c.selection, c.link);
        ASSERT_TRUE(menu.open()) << c.name;
        menu.press_at(menu.entry(c.entry));
        EXPECT_EQ(menu.clipboard(), c.copied) << c.name;
        EXPECT_FALSE(menu.texts().selection || menu.texts().link) << c.name;
        EXPECT_FALSE(menu.open()) << c.name;
        menu.ui.frame();
        EXPECT_FALSE(menu.open()) << c.name << ": no request, no menu";
    }
}

TEST(CopyMenu, AnOutsidePressOrEscapeClosesItAndKeepsTheTexts) {
    CopyMenu menu;
    menu.send("words", "https://example.org/");
    // Far from 300, 200, where send leaves the pointer, so the press lands outside the menu.
    menu.press_at(ImVec2(900.0F, 500.0F));
    EXPECT_FALSE(menu.open());
    // Closing without a choice keeps the texts, unlike a choice, which clears both.
    EXPECT_EQ(menu.texts().selection, "words");
    EXPECT_EQ(menu.texts().link, "https://example.org/");

    menu.send("other", std::nullopt);
    ASSERT_TRUE(menu.open()) << "a new request opens it again";
    EXPECT_EQ(menu.texts().selection, "other");
    EXPECT_FALSE(menu.texts().link) << "a new request replaces both texts";
    menu.ui.press_escape();
    menu.ui.frame();
    EXPECT_FALSE(menu.open());
    EXPECT_EQ(menu.texts().selection, "other");
}

}  // namespace
}  // namespace qx::core::ui
