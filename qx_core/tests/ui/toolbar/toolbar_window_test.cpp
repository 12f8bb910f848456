// `nimbrel` under Xvfb with a one-page corpus PDF: the toolbar's icon buttons show glyphs over the
// toolbar's fill, and a click on the dark-mode button darkens the page. Where the buttons lie is
// taken from the same frame laid out headlessly with the program's fonts at the window's size.

#include "shell_support.hpp"
#include "test_support.hpp"
#include "toolbar_harness.hpp"
#include "ui/gui_config.hpp"

#include <gtest/gtest.h>

#include <csignal>
#include <spawn.h>
#include <sys/wait.h>

#include <chrono>
#include <algorithm>
#include <map>
#include <memory>
#include <thread>

extern char** environ;

namespace qx::core::ui {
namespace {

namespace fs = std::filesystem;
using engine::testing::run_command;
using namespace std::chrono_literals;
using C = ToolbarControl;

constexpr int WIDTH = 1000;
constexpr int HEIGHT = 600;

bool wait_for(const std::function<bool()>& done, std::chrono::seconds limit = 30s) {
    for (const auto end = std::chrono::steady_clock::now() + limit; std::chrono::steady_clock::now() < end;) {
        if (done()) return true;
        std::this_thread::sleep_for(100ms);
    }
    return done();
}

// The program on a document with its own data folder, in a process group of its own.
struct Program {
    pid_t pid = -1;
    Program(const fs::path& data_home, const std::string& document) {
        std::vector<std::string> env{"XDG_DATA_HOME=" + data_home.string()};
        for (char** e = environ; *e != nullptr; ++e) {
            if (!std::string_view(*e).starts_with("XDG_DATA_HOME=")) env.emplace_back(*e);
        }
        std::vector<char*> envp;
        for (std::string& e : env) envp.push_back(e.data());
        envp.push_back(nullptr);
        std::string program = QX_BINARY_DIR "/qx_core/nimbrel";
        std::string argument = document;
        std::array<char*, 3> argv{program.data(), argument.data(), nullptr};
        posix_spawnattr_t attributes;
        posix_spawnattr_init(&attributes);
        posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP);
        posix_spawnattr_setpgroup(&attributes, 0);
        if (posix_spawn(&pid, program.c_str(), nullptr, &attributes, argv.data(), envp.data()) != 0) pid = -1;
        posix_spawnattr_destroy(&attributes);
    }
    ~Program() {
        if (pid <= 0) return;
        ::kill(-pid, SIGKILL);
        ::waitpid(pid, nullptr, 0);
    }
    std::string window() const {
        std::string id = run_command("xdotool search --onlyvisible --pid " + std::to_string(pid) + " 2>/dev/null | head -n 1");
        while (!id.empty() && (id.back() == '\n' || id.back() == ' ')) id.pop_back();
        return id;
    }
};

int luminance(std::array<int, 3> rgb) { return (rgb[0] * 3 + rgb[1] * 6 + rgb[2]) / 10; }

// The window's client area as the X screen shows it, read once.
struct Client {
    engine::testing::XGeometry g;
    std::vector<std::array<int, 3>> pixels;

    void read() { pixels = engine::testing::screen_region(g.x, g.y, g.width, g.height); }
    int at(int x, int y) const {
        if (x < 0 || y < 0 || x >= g.width || y >= g.height || pixels.empty()) return -1;
        return luminance(pixels[std::size_t(y) * std::size_t(g.width) + std::size_t(x)]);
    }
    // The mean luminance of a square of `side` pixels about (x, y).
    int mean(int x, int y, int side) const {
        int sum = 0;
        for (int dy = 0; dy < side; ++dy) {
            for (int dx = 0; dx < side; ++dx) sum += at(x - side / 2 + dx, y - side / 2 + dy);
        }
        return sum / (side * side);
    }
    // Pixels in `rect` clearly brighter than the rectangle's commonest colour, the fill under the
    // glyph.
    int glyph_pixels(const ImRect& rect) const {
        std::map<int, int> counts;
        std::vector<int> values;
        for (int y = int(rect.Min.y) + 1; y < int(rect.Max.y) - 1; ++y) {
            for (int x = int(rect.Min.x) + 1; x < int(rect.Max.x) - 1; ++x) {
                values.push_back(at(x, y));
                ++counts[values.back()];
            }
        }
        int fill = 0, most = 0;
        for (const auto& [value, count] : counts) {
            if (count > most) std::tie(fill, most) = std::pair(value, count);
        }
        return static_cast<int>(std::count_if(values.begin(), values.end(), [&](int v) { return v >= fill + 80; }));
    }
};

// The program on the corpus document in a window of WIDTH × HEIGHT, its row's rectangles taken
// from the headless layout.
class ToolbarWindow : public ::testing::Test {
protected:
    void SetUp() override {
        testing::ToolbarHarness layout(font_definitions(), PROPORTIONAL_FAMILY);
        layout.width = WIDTH;
        layout.height = HEIGHT;
        layout.window().resolution.physical_width = WIDTH;
        layout.window().resolution.physical_height = HEIGHT;
        layout.open(1);
        for (int i = 0; i < 5; ++i) layout.frame();
        rects_ = layout.layout();

        testing::write_file(data_.path() / "Nimbrel" / "Window.toml",
                            "x = 40\ny = 40\nwidth = " + std::to_string(WIDTH) + "\nheight = " + std::to_string(HEIGHT) +
                                "\nis_maximized = false\n");
        program_ = std::make_unique<Program>(data_.path(), QX_SHARED_DIR "/corpus/minimal-document.pdf");
        ASSERT_GT(program_->pid, 0);
        std::string id;
        ASSERT_TRUE(wait_for([&] { return !(id = program_->window()).empty(); })) << "no window";
        ASSERT_TRUE(wait_for([&] {
            return engine::testing::contains(run_command("xprop -id " + id + " WM_NAME"), "minimal-document.pdf");
        })) << "the document did not load";
        client_.g = engine::testing::x_geometry(id);
        ASSERT_EQ(std::pair(client_.g.width, client_.g.height), std::pair(WIDTH, HEIGHT));
        rest_pointer();
    }
    // The pointer rests on the page, away from every tooltip.
    void rest_pointer() {
        run_command("xdotool mousemove " + std::to_string(client_.g.x + WIDTH / 2) + " " +
                    std::to_string(client_.g.y + HEIGHT - 20));
    }
    const ImRect& rect(C control) const { return rects_.rects[static_cast<std::size_t>(control)]; }

    ToolbarLayout rects_;
    testing::TempDir data_;
    std::unique_ptr<Program> program_;
    Client client_;
};

TEST_F(ToolbarWindow, IconButtonsHoldGlyphPixelsOverTheToolbarFill) {
    const C buttons[] = {C::Menu, C::Outline, C::Layers, C::Annotations, C::Find, C::Screenshot, C::DarkMode,
                         C::SelectMode, C::PanMode, C::PreviousPage, C::NextPage, C::GoBack, C::GoForward, C::Fit,
                         C::Fill, C::CenterHorizontally, C::CenterVertically, C::ZoomOut, C::ZoomIn, C::RotateLeft,
                         C::RotateRight};
    wait_for([&] {
        client_.read();
        return std::all_of(std::begin(buttons), std::end(buttons), [&](C b) { return client_.glyph_pixels(rect(b)) >= 8; });
    });
    for (C button : buttons) EXPECT_GE(client_.glyph_pixels(rect(button)), 8) << static_cast<int>(button);
    // Between the buttons, past the row's end: the fill alone.
    const ImRect past_the_row(ImVec2(rect(C::RotateRight).Max.x + 20.0F, rect(C::RotateRight).Min.y),
                              ImVec2(rect(C::RotateRight).Max.x + 60.0F, rect(C::RotateRight).Max.y));
    EXPECT_EQ(client_.glyph_pixels(past_the_row), 0);
}

TEST_F(ToolbarWindow, TheDarkModeButtonDarkensThePage) {
    const int page_x = WIDTH / 2;
    const int page_y = (int(rect(C::Menu).Max.y) + HEIGHT) / 2;
    const auto page = [&] {
        client_.read();
        return client_.mean(page_x, page_y, 9);
    };
    int light = 0;
    ASSERT_TRUE(wait_for([&] { return (light = page()) > 200; })) << "the page is not drawn: " << light;
    const ImVec2 button = rect(C::DarkMode).GetCenter();
    // A quick click (press and release within one frame), then no input.
    run_command("xdotool mousemove " + std::to_string(client_.g.x + int(button.x)) + " " +
                std::to_string(client_.g.y + int(button.y)) + " click 1");
    int dark = light;
    EXPECT_TRUE(wait_for([&] { return (dark = page()) < light - 100; }, 10s)) << light << " -> " << dark;
}

}  // namespace
}  // namespace qx::core::ui
