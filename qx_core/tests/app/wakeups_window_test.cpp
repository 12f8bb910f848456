// The reactive loop wakes for everything that changes what the window shows. `nimbrel` under Xvfb,
// with no input after the action: a document opened from the start page's recent list, from the
// open dialog (a fake dialog program first on PATH) and reloaded with F5 is loaded to the end and
// drawn; the settled program then sleeps. A maximized window is maximized again after fullscreen,
// and the settings rows' two row-end buttons share one row.

#include "../ui/settings/settings_harness.hpp"
#include "nimbrel_process.hpp"

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace qx::core::testing {
namespace {

namespace fs = std::filesystem;
using engine::testing::contains;
using engine::testing::run_command;
using namespace std::chrono_literals;

const std::string DOCUMENT = QX_SHARED_DIR "/corpus/pdflatex-4-pages.pdf";

// How often the log says a document was loaded.
int loads(const Nimbrel& app) {
    const std::string log = read_file(app.log());
    int count = 0;
    for (auto at = log.find(" INFO Document loaded in "); at != std::string::npos;
         at = log.find(" INFO Document loaded in ", at + 1)) {
        ++count;
    }
    return count;
}

// The CPU time (ns) of every thread of `pid` so far.
unsigned long long cpu_time(pid_t pid) {
    unsigned long long total = 0;
    const fs::path tasks = "/proc/" + std::to_string(pid) + "/task";
    std::error_code error;
    for (const auto& task : fs::directory_iterator(tasks, error)) {
        std::ifstream schedstat(task.path() / "schedstat");
        unsigned long long ran = 0;
        if (schedstat >> ran) total += ran;
    }
    return total;
}

// `nimbrel` started without a document in a 1000 x 600 window at the screen's corner, its data
// folder holding `recent` as its recent-files list.
struct Program {
    TempDir data;
    std::optional<Nimbrel> app;
    std::string id;
    engine::testing::XGeometry client;

    explicit Program(const std::string& recent = {}, std::vector<std::string> args = {}) {
        write_file(data.path() / "Nimbrel" / "Window.toml", "x = 0\ny = 0\nwidth = 1000\nheight = 600\nis_maximized = false\n");
        if (!recent.empty()) write_file(data.path() / "Nimbrel" / "Recent.txt", recent + "\n");
        app.emplace(data.path(), std::move(args));
        id = app->visible_window();
        if (id.empty()) return;
        run_command("xdotool windowactivate --sync " + id + " >/dev/null 2>&1");
        client = engine::testing::x_geometry(id);
    }
    ScreenCrop settled() const { return stable_window_crop(client); }

    // The document of a load started by the interface is loaded without further input, the page
    // drawn, and then the program sleeps: under 2 % of one core over 5 s. The pipelines compiled
    // ahead of need from start-up may still be compiling when the page shows; that work ends, so
    // the program has until a generous ceiling to settle.
    void expect_loaded_and_drawn_then_idle(int loads_before) const {
        EXPECT_TRUE(poll_until([&] { return loads(*app) > loads_before; }, 90s)) << "the load stalled";
        EXPECT_TRUE(poll_until([&] {
            const PageEdges page = page_edges(settled());
            return page.found() && page.right - page.left > 200 && page.bottom > 300;
        }, 30s)) << "no page drawn";
        app->frames_drawn();
        double busy = 1.0;
        const auto deadline = std::chrono::steady_clock::now() + 90s;
        while (busy >= 0.02 && std::chrono::steady_clock::now() < deadline) {
            const unsigned long long before = cpu_time(app->pid());
            std::this_thread::sleep_for(5s);
            busy = static_cast<double>(cpu_time(app->pid()) - before) / 5.0e9;
        }
        EXPECT_LT(busy, 0.02) << "the idle program keeps a core " << busy * 100.0 << " % busy";
        ::testing::Test::RecordProperty("idle_cpu_percent", std::to_string(busy * 100.0));
    }
};

// The bands of rows with bright text in the columns 10 to 600 below the toolbar.
std::vector<std::array<int, 2>> text_lines(const ScreenCrop& window) {
    std::vector<std::array<int, 2>> lines;
    int start = -1;
    for (int row = BELOW_TOOLBAR; row <= window.height; ++row) {
        bool bright = false;
        for (int column = 10; row < window.height && column < 600 && !bright; ++column) {
            const auto& c = window.at(column, row);
            bright = std::min({c[0], c[1], c[2]}) > 200;
        }
        if (bright && start < 0) start = row;
        if (!bright && start >= 0) {
            lines.push_back({start, row - 1});
            start = -1;
        }
    }
    return lines;
}

TEST(Wakeups, AFileClickedInTheRecentListLoadsToTheEndAndThenTheProgramSleeps) {
    Program program(DOCUMENT);
    ASSERT_GT(program.client.width, 0) << "no window";
    // The heading "Recent", then the row's button: the file's name (bright) over its path (weak).
    std::vector<std::array<int, 2>> lines;
    ScreenCrop start_page;
    ASSERT_TRUE(poll_until([&] {
        start_page = program.settled();
        return (lines = text_lines(start_page)).size() >= 2;
    }, 30s)) << "no recent-files list";
    const int row = (lines[1][0] + lines[1][1]) / 2;
    int sum = 0, count = 0;
    for (int column = 10; column < 600; ++column) {
        const auto& c = start_page.at(column, row);
        if (std::min({c[0], c[1], c[2]}) > 200) sum += column, ++count;
    }
    ASSERT_GT(count, 0);
    // A quick click on the name, and no input after it.
    run_command("xdotool mousemove " + std::to_string(program.client.x + sum / count) + " " +
                std::to_string(program.client.y + row) + " click 1");
    program.expect_loaded_and_drawn_then_idle(0);
}

TEST(Wakeups, TheOpenDialogsAnswerLoadsToTheEnd) {
    TempDir bin;
    const fs::path zenity = bin.path() / "zenity";
    write_file(zenity, "#!/bin/sh\necho '" + DOCUMENT + "'\n");
    ::chmod(zenity.c_str(), 0755);
    const std::string path = std::getenv("PATH") != nullptr ? std::getenv("PATH") : "";
    ::setenv("PATH", (bin.path().string() + ":" + path).c_str(), 1);  // the child inherits it
    Program program;
    ::setenv("PATH", path.c_str(), 1);
    ASSERT_GT(program.client.width, 0) << "no window";
    program.settled();
    press_chord(*program.app, program.id, "ctrl+o");
    program.expect_loaded_and_drawn_then_idle(0);
}

TEST(Wakeups, F5ReloadsToTheEnd) {
    Program program({}, {DOCUMENT});
    ASSERT_GT(program.client.width, 0) << "no window";
    ASSERT_TRUE(poll_until([&] { return loads(*program.app) == 1; }, 90s)) << "the first load";
    program.settled();
    press(program.id, "F5");
    program.expect_loaded_and_drawn_then_idle(1);
}

std::string wm_state(const std::string& id) { return run_command("xprop -id " + id + " _NET_WM_STATE"); }
bool maximized(const std::string& id) {
    const std::string state = wm_state(id);
    return contains(state, "_NET_WM_STATE_MAXIMIZED_VERT") && contains(state, "_NET_WM_STATE_MAXIMIZED_HORZ");
}

TEST(Wakeups, AMaximizedWindowIsMaximizedAgainAfterFullscreen) {
    TempDir data;
    write_file(data.path() / "Nimbrel" / "Window.toml", "x = 200\ny = 150\nwidth = 640\nheight = 400\nis_maximized = true\n");
    Nimbrel app(data.path(), {});
    const std::string id = app.visible_window();
    ASSERT_FALSE(id.empty()) << "no visible window";
    ASSERT_TRUE(poll_until([&] { return maximized(id); })) << "maximized at the start";
    app.frames_drawn();
    press(id, "F11");
    ASSERT_TRUE(poll_until([&] { return contains(wm_state(id), "_NET_WM_STATE_FULLSCREEN"); })) << "F11 enters fullscreen";
    app.frames_drawn();
    press(id, "F11");
    ASSERT_TRUE(poll_until([&] { return !contains(wm_state(id), "_NET_WM_STATE_FULLSCREEN"); })) << "F11 leaves it";
    EXPECT_TRUE(poll_until([&] { return maximized(id); }, 10s)) << wm_state(id);
}

TEST(Wakeups, TheRowEndButtonsShareOneRowSideBySide) {
    SettingsHarness ui;
    ui.open_panel();
    ui.settle();
    for (const char* key : {"background_color", "ui_scaling", "kb_reload_document"}) {
        const ui::SettingRowPlace& row = ui.row(key);
        EXPECT_FLOAT_EQ(row.reset.rect.Min.y, row.discard.rect.Min.y) << key;
        EXPECT_GT(row.reset.rect.Min.x, row.discard.rect.Max.x) << key << ": Reset right of Discard";
        EXPECT_LT(row.reset.rect.Min.x - row.discard.rect.Max.x, 20.0F) << key;
    }
}

}  // namespace
}  // namespace qx::core::testing
