// The main menu: the recent files' button texts, the list and Clear, the rows with key caps,
// Settings and the log file through a fake xdg-open.

#include "test_support.hpp"
#include "toolbar_harness.hpp"
#include "qx_gui/headless_gui.hpp"
#include "qx_gui/kit/text.hpp"
#include "ui/toolbar/main_menu.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include <sys/stat.h>

#include <cstdlib>

namespace qx::core::ui {
namespace {

namespace fs = std::filesystem;
using testing::ToolbarHarness;

// Appends the whole unit on each round, so times counts copies, not bytes or scalars: 31 copies of
// a two-scalar unit give 62 scalars.
std::string repeat(std::string_view unit, std::size_t times) {
    std::string text;
    for (std::size_t i = 0; i < times; ++i) text += unit;
    return text;
}

// A name of more than 60 scalars keeps its first 59 and gains an ellipsis. A folder of more than
// 40 keeps its last 39 behind one. A cut text is thus exactly as long as the limit. Sixty "日" take
// 180 bytes and still count as 60.
TEST(RecentFileLabel, CutsCountScalarsNeverBytes) {
    const std::string e_acute = "e\xCC\x81";  // e and a combining acute: two scalars
    struct Case {
        const char* name;
        std::string input, expected;
        bool file_name;  // else the folder
    };
    // The combining case has 31 pairs, 62 scalars. The first 59 are 29 whole pairs and a bare "e",
    // so the cut parts a letter from its accent. The CJK folder has 20 + 21 = 41 scalars, and its
    // last 39 are 18 "日" and all 21 emoji.
    const Case cases[] = {
        {"60 kept", repeat("a", 60), repeat("a", 60), true},
        {"61 cut", repeat("a", 61), repeat("a", 59) + "…", true},
        {"CJK 60 kept", repeat("日", 60), repeat("日", 60), true},
        {"CJK 61 cut after 59 characters", repeat("日", 61), repeat("日", 59) + "…", true},
        {"emoji", repeat("😀", 70), repeat("😀", 59) + "…", true},
        {"combining marks count apart", repeat(e_acute, 31), repeat(e_acute, 29) + "e…", true},
        {"folder 40 kept", repeat("b", 40), repeat("b", 40), false},
        {"folder 41: the end kept", "x" + repeat("b", 40), "…" + repeat("b", 39), false},
        {"CJK folder", repeat("日", 20) + repeat("😀", 21), "…" + repeat("日", 18) + repeat("😀", 21), false},
    };
    for (const Case& c : cases) {
        // Both texts start short enough to stay uncut, and each case overwrites just the one it
        // checks.
        settings::RecentFile file{.path = "/p", .path_text = "/p", .parent_text = "/folder", .file_name_text = "name"};
        (c.file_name ? file.file_name_text : file.parent_text) = c.input;
        const RecentFileLabel label = recent_file_label(file);
        // Every expected folder is non-empty, so a label that lost its folder fails here through
        // the empty fallback.
        EXPECT_EQ(c.file_name ? label.name : label.folder.value_or(""), c.expected) << c.name;
    }
    // The 90 scalars are well past the name's limit of 60, and a parent is given: without a file
    // name neither the cut nor the folder line applies.
    const RecentFileLabel whole = recent_file_label({.path = "/", .path_text = repeat("p", 90), .parent_text = "x",
                                                     .file_name_text = std::nullopt});
    EXPECT_EQ(whole.name, repeat("p", 90)) << "no file name: the whole path, uncut";
    EXPECT_FALSE(whole.folder.has_value());
    EXPECT_FALSE(recent_file_label({.path = "a", .path_text = "a", .parent_text = std::nullopt, .file_name_text = "a"})
                     .folder.has_value());
}

// The recent list drawn alone in a window; the rectangle of its last item (Clear, or the label).
struct RecentList {
    gui::HeadlessGui gui;
    settings::RecentFiles recent;
    utils::Action<loading::LoadDocument> load;
    // Valid only after a frame, so a test must draw the list once before it clicks here.
    ImRect last;
    ImVec2 start;
    // Measured from the first cursor position to the furthest point drawn, which leaves the
    // window's padding out.
    float content_height = 0.0F;
    float content_width = 0.0F;

    void frame() {
        gui.frame([&] {
            // Pinning the window each frame keeps positions measured in one frame valid for the
            // clicks of the next.
            ImGui::SetNextWindowPos(ImVec2(0, 0));
            ImGui::Begin("##recent", nullptr, ImGuiWindowFlags_NoTitleBar | ImGuiWindowFlags_AlwaysAutoResize);
            start = ImGui::GetCursorScreenPos();
            recent_files_menu(recent, &load);
            // Has to follow the menu call directly: ImGui reports the rectangle of the item
            // submitted last, so a widget in between would replace it.
            last = ImRect(ImGui::GetItemRectMin(), ImGui::GetItemRectMax());
            content_height = ImGui::GetCurrentWindow()->DC.CursorMaxPos.y - start.y;
            content_width = ImGui::GetCurrentWindow()->DC.CursorMaxPos.x - start.x;
            ImGui::End();
        });
    }
    // Gives each step its own frame: the first sees the pointer arrive, the second the press, and
    // the one after the loop the release. ImGui buttons need to be hovered before they are pressed
    // and by default act on release.
    void click(ImVec2 at) {
        gui.move_pointer(at.x, at.y);
        for (bool down : {true, false}) {
            frame();
            gui.input(gui::PointerButton{ImGuiMouseButton_Left, down});
        }
        frame();
    }
};

TEST(RecentFilesMenu, AnEmptyListShowsOnlyItsLine) {
    RecentList list;
    list.frame();
    // Any second item would add its own height and the item spacing to this single line.
    EXPECT_FLOAT_EQ(list.content_height, ImGui::GetTextLineHeight()) << "no list, separator or Clear";
    // Drawing alone must not mark the list as changed.
    EXPECT_FALSE(list.recent.dirty);
}

TEST(RecentFilesMenu, AnEntryLoadsItsPathAndTextIsShownVerbatim) {
    RecentList list;
    // A path with no file name is shown whole: its button is as wide as the text with "%s" and
    // "##" drawn as they are (never read as a format or an id).
    const std::string text = "%s##" + repeat("x", 60);
    list.recent.files = {settings::RecentFile{.path = "/docs/a.pdf", .path_text = text, .parent_text = std::nullopt,
                                              .file_name_text = std::nullopt},
                         settings::recent_file_from_path("/b.pdf")};
    list.frame();
    // The false argument makes ImGui measure the text after "##" too. The added 2 * 4 is the
    // button's padding on both sides.
    EXPECT_NEAR(list.content_width, ImGui::CalcTextSize(text.c_str(), nullptr, false).x + 2 * 4.0F, 1.0F);
    // Guards the comparison above: a text cut off at "##" would leave only two characters, far
    // narrower than this.
    EXPECT_GT(list.content_width, 300.0F);
    const float spacing = ImGui::GetStyle().ItemSpacing.y;
    // One item spacing below the start, then 6 pixels into the first button.
    list.click(ImVec2(list.start.x + 10.0F, list.start.y + spacing + 6.0F));
    ASSERT_TRUE(list.load.is_pending());
    // The entry's path is what gets loaded, not the different text that its button shows.
    EXPECT_EQ(list.load.value->path, fs::path("/docs/a.pdf"));
}

TEST(RecentFilesMenu, ClearEmptiesTheListAndRecentTxtAtTheFramesEnd) {
    testing::TempDir dir;
    const fs::path file = dir.path() / "Recent.txt";
    testing::write_file(file, "/a.pdf\n/b.pdf\n");
    RecentList list;
    list.recent = settings::setup_recent_files_at(file, 40, {});
    ASSERT_EQ(list.recent.files.size(), 2U);
    list.frame();
    list.click(list.last.GetCenter());  // Clear is the last item
    EXPECT_TRUE(list.recent.files.empty());
    EXPECT_TRUE(list.recent.dirty);
    // Clear changes only the list in memory and sets its dirty flag. Writing the file is this
    // separate step, called by hand because the harness runs nothing but the drawing.
    settings::update_recent_files_at(list.recent, 40, file);
    // The file stays in place with no content; it is not deleted.
    EXPECT_EQ(testing::read_file(file), "");
}

// The main menu opened from the toolbar; `find` locates its widgets by id down its left column.
struct OpenMenu {
    ToolbarHarness ui;
    // Belongs to ImGui, not to this struct, and is null if the popup did not open. The methods
    // that use it don't check for that.
    ImGuiWindow* menu = nullptr;

    OpenMenu() {
        ui.frame();
        ui.click(ToolbarControl::Menu);
        ui.frame();  // the popup sized to its contents
        menu = ui.popup_window();
    }
    // The id is hashed in the menu window's scope, as its widgets' ids are. The search runs from
    // the window's top to its bottom, 4 pixels inside the content's left edge, and finds nothing
    // if no widget with that id lies there.
    std::optional<ImVec2> find(const char* id) {
        return ui.find_widget(menu->GetID(id), menu->DC.CursorStartPos.x + 4.0F, menu->Pos.y, menu->Pos.y + menu->Size.y);
    }
    // The frame between the move and the press lets the widget become hovered first; press and
    // release then each get a frame too.
    void click_at(ImVec2 at) {
        ui.move(at);
        ui.frame();
        ui.gui_input(gui::PointerButton{ImGuiMouseButton_Left, true});
        ui.frame();
        ui.gui_input(gui::PointerButton{ImGuiMouseButton_Left, false});
        ui.frame();
    }
};

TEST(MainMenu, AClickAnywhereOnTheOpenRowAsksForADocument) {
    ToolbarHarness probe;
    probe.frame();
    probe.imgui();
    const float cap_x = 2.0F + 120.0F + 4.0F;  // past the row's padding and label box: on the key cap
    for (float x : {4.0F, cap_x, -2.0F}) {     // on the label, on the key cap, at the row's right end
        // A new menu for each point, since the click closes the one before.
        OpenMenu m;
        ASSERT_NE(m.menu, nullptr);
        const std::optional<ImVec2> row = m.find("##open_row");
        ASSERT_TRUE(row.has_value());
        const float left = m.menu->DC.CursorStartPos.x;
        const float right = m.menu->DC.CursorStartPos.x + m.menu->ContentSize.x;
        // A negative x counts back from the content's right edge, so -2 lands two pixels inside
        // it. The height found at the left is reused, which proves that the whole row reacts.
        m.click_at(ImVec2(x < 0.0F ? right + x : left + x, row->y));
        EXPECT_TRUE(m.ui.action<loading::PickDocument>().is_pending()) << x;
        EXPECT_FALSE(m.ui.popup_open()) << x;
    }
}

TEST(MainMenu, SettingsAndAboutSetTheirFlagsAndClose) {
    // Starting from both states shows that the row sets the flag: a toggle would close settings
    // that were already open.
    for (bool settings_open : {false, true}) {
        OpenMenu m;
        m.ui.state().settings.open = settings_open;
        const std::optional<ImVec2> row = m.find("##settings_row");
        ASSERT_TRUE(row.has_value());
        m.click_at(*row);
        EXPECT_TRUE(m.ui.state().settings.open) << settings_open;
        EXPECT_FALSE(m.ui.popup_open());
    }
    OpenMenu m;
    const std::optional<ImVec2> about = m.find("##about");
    ASSERT_TRUE(about.has_value());
    m.click_at(*about);
    EXPECT_TRUE(m.ui.state().about_open);
    EXPECT_FALSE(m.ui.popup_open());
}

TEST(MainMenu, ARecentFileChosenInTheSubmenuLoadsAndClosesTheWholeMenu) {
    OpenMenu m;
    // Filled while the menu is already open; the frames below draw the new list.
    m.ui.app.world().resource_mut<settings::RecentFiles>().files = {settings::recent_file_from_path("/docs/a.pdf")};
    const std::optional<ImVec2> recent = m.find("Recent");
    ASSERT_TRUE(recent.has_value());
    // The search above leaves the pointer on the entry, so frames alone let the hover open the
    // submenu. The loop ends once it exists, and the assertion after it catches 30 frames without
    // one.
    for (int i = 0; i < 30 && m.ui.popup_window(1) == nullptr; ++i) m.ui.frame();  // opens on hover
    ImGuiWindow* submenu = m.ui.popup_window(1);
    ASSERT_NE(submenu, nullptr);
    m.ui.frame();  // sized to its contents
    const float x = submenu->DC.CursorStartPos.x + 8.0F;
    // Into the submenu along its top edge, then down to the entry.
    m.ui.move(ImVec2(x, recent->y));
    m.ui.frame();
    // The entry's id is made from the pointer value 1, not from a string, so the same overload is
    // needed to get the same hash.
    const ImGuiID entry = submenu->GetID(reinterpret_cast<const void*>(std::uintptr_t{1}));
    const std::optional<ImVec2> at = m.ui.find_widget(entry, x, submenu->Pos.y, submenu->Pos.y + 200.0F);
    ASSERT_TRUE(at.has_value());
    m.click_at(*at);
    ASSERT_TRUE(m.ui.action<loading::LoadDocument>().is_pending());
    EXPECT_EQ(m.ui.action<loading::LoadDocument>().value->path, fs::path("/docs/a.pdf"));
    EXPECT_FALSE(m.ui.popup_open());
}

// A fake xdg-open first on PATH that records its arguments and exits with `status`.
struct FakeXdgOpen {
    // Declared before the record path, which is built from it.
    testing::TempDir dir;
    std::string old_path = std::getenv("PATH") ? std::getenv("PATH") : "";
    fs::path record = dir.path() / "arguments";

    explicit FakeXdgOpen(int status) {
        const fs::path script = dir.path() / "xdg-open";
        // Every argument is written with a NUL after it, so a path split in two would show as two
        // pieces. The script appends, so a second run would add to the record and not replace it.
        testing::write_file(script, "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\0' \"$a\" >> '" + record.string() +
                                        "'; done\nexit " + std::to_string(status) + "\n");
        ::chmod(script.c_str(), 0755);
        ::setenv("PATH", (dir.path().string() + ":" + old_path).c_str(), 1);
    }
    // Runs even when a failed assertion leaves the test early, so later tests in this process
    // don't find the fake opener.
    ~FakeXdgOpen() { ::setenv("PATH", old_path.c_str(), 1); }
    // Empty until the script has written something, which is what the waiting loops test for.
    std::string arguments() const { return fs::exists(record) ? testing::read_file(record) : std::string(); }
};

TEST(MainMenu, LogsOpensTheLogFileOnceOrWarns) {
    FakeXdgOpen fake(0);
    gui::HeadlessGui gui;
    UiState state;
    settings::AppSettings settings;
    const utils::OptionalPath& log_path = utils::log_file_path();
    ASSERT_TRUE(log_path.has_value() && utils::data_folder().has_value());
    EXPECT_EQ(*log_path, *utils::data_folder() / "Log.txt");
    int started = 0;
    // Counts the call and then passes the path to the real function, so both the menu and the
    // opener are exercised.
    MainMenuCaptures captures{.log_path = &log_path, .show_log_file = [&](fs::path path) {
                                  ++started;
                                  show_log_file(path);
                              }};
    ImGuiID logs = 0;
    ImVec2 origin;
    const auto frame = [&] {
        gui.frame([&] {
            ImGui::SetNextWindowPos(ImVec2(0, 0));
            ImGui::Begin("##menu", nullptr, ImGuiWindowFlags_NoTitleBar | ImGuiWindowFlags_AlwaysAutoResize);
            origin = ImGui::GetCursorScreenPos();
            // Taken inside the window because ImGui hashes ids with the current window's scope;
            // outside it the value would not match the widget's.
            logs = ImGui::GetID("##logs");
            main_menu(state, settings, captures);
            ImGui::End();
        });
    };
    frame();
    std::optional<float> y;
    // Steps down two pixels at a time and draws a frame at each, as the hovered id is only known
    // once the widgets are drawn. The pointer then rests on the entry, which both clicks below
    // rely on.
    for (float at = origin.y; at < 200.0F && !y; at += 2.0F) {
        gui.move_pointer(origin.x + 4.0F, at);
        frame();
        if (ImGui::GetCurrentContext()->HoveredId == logs) y = at;
    }
    ASSERT_TRUE(y.has_value());
    gui.press();
    frame();
    gui.release();
    frame();
    EXPECT_EQ(started, 1);
    // xdg-open runs detached: its record follows.
    for (int i = 0; i < 400 && fake.arguments().empty(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(50));
    // The whole path as a single argument, recorded once.
    EXPECT_EQ(fake.arguments(), log_path->string() + '\0');

    // No data folder: the entry only closes the menu.
    const utils::OptionalPath none;
    captures.log_path = &none;
    gui.press();
    frame();
    gui.release();
    frame();
    EXPECT_EQ(started, 1);
}

TEST(MainMenu, AFailingOpenerIsAWarning) {
    // Any non-zero status would do; the 4 must match the one in the expected warning.
    FakeXdgOpen fake(4);
    testing::LogCapture log({TOOLBAR_TARGET});
    show_log_file("/somewhere/Log.txt");
    // The opener's exit is reaped on a thread of its own: its warning follows.
    for (int i = 0; i < 400 && log.lines().empty(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(50));
    // Shows that the opener did start with the right path, so the warning comes from its exit
    // status and not from a failed start.
    EXPECT_EQ(fake.arguments(), std::string("/somewhere/Log.txt") + '\0');
    const std::vector<std::string> lines = log.lines();
    ASSERT_EQ(lines.size(), 1U);
    EXPECT_NE(lines[0].find("WARN"), std::string::npos) << lines[0];
    EXPECT_NE(lines[0].find("Failed to show log file: xdg-open exited with status 4"), std::string::npos) << lines[0];
}

}  // namespace
}  // namespace qx::core::ui
