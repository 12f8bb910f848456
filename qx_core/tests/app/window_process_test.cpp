// `nimbrel` itself under Xvfb with openbox, driven with xdotool and observed with xprop,
// xwininfo and wmctrl: placement from "Window.toml", fullscreen keys, closing, the icon and the
// log of the start.

#include "nimbrel_process.hpp"

#include <gtest/gtest.h>

namespace qx::core::testing {
namespace {

namespace fs = std::filesystem;
using engine::testing::contains;
using engine::testing::run_command;
using namespace std::chrono_literals;

// Asks the X server anew on each call. The window manager changes the state some time after the
// key press, which is why callers poll.
std::string wm_state(const std::string& id) { return run_command("xprop -id " + id + " _NET_WM_STATE"); }
bool fullscreen(const std::string& id) { return contains(wm_state(id), "_NET_WM_STATE_FULLSCREEN"); }

// The outer frame's top-left corner and the client size: the rectangle "Window.toml" holds.
std::array<int, 4> frame_rectangle(const std::string& id) {
    // The client area starts inside the frame, so the left and top extents are subtracted: a
    // client at (201, 170) with extents 1 and 20 gives (200, 150). The property lists left, right,
    // top, bottom; if it is missing they stay 0 and the client's own corner is returned.
    const auto client = engine::testing::x_geometry(id);
    const std::string extents = run_command("xprop -id " + id + " _NET_FRAME_EXTENTS");
    int left = 0, right = 0, top = 0, bottom = 0;
    if (const auto at = extents.find('='); at != std::string::npos) {
        std::sscanf(extents.c_str() + at + 1, " %d, %d, %d, %d", &left, &right, &top, &bottom);
    }
    return {client.x - left, client.y - top, client.width, client.height};
}

// Compared byte for byte with the file after closing, so it must keep the layout in which the
// program writes it.
constexpr const char* SAVED = "x = 200\ny = 150\nwidth = 640\nheight = 400\nis_maximized = false\n";

TEST(NimbrelWindow, PlacedFromTheSavedStateFullscreenKeysAndClosingSavesThePreFullscreenRectangle) {
    TempDir data;
    const fs::path folder = data.path() / "Nimbrel";
    write_file(folder / "Window.toml", SAVED);
    Nimbrel app(data.path(), {QX_SHARED_DIR "/corpus/minimal-document.pdf"});
    const std::string id = app.visible_window();
    ASSERT_FALSE(id.empty()) << "no visible window";

    EXPECT_TRUE(poll_until([&] { return frame_rectangle(id) == std::array<int, 4>{200, 150, 640, 400}; }))
        << frame_rectangle(id)[0] << "," << frame_rectangle(id)[1];
    // The heading with the size comes first in xprop's output; the rest would be the whole
    // picture.
    EXPECT_TRUE(contains(run_command("xprop -id " + id + " _NET_WM_ICON | head -c 100"), "Icon (128 x 128)"));
    EXPECT_TRUE(poll_until([&] { return contains(run_command("xprop -id " + id + " WM_NAME"), "\"minimal-document.pdf ("); }))
        << "the document's title";

    press(id, "F11");
    ASSERT_TRUE(poll_until([&] { return fullscreen(id); })) << "F11 enters fullscreen";
    // Shift stays down while Escape goes down and up, and until the program drew that.
    hold_around(app, "Shift_L", "key Escape");
    // Checked once instead of polled: the window is fullscreen already, so a poll would succeed at
    // once and prove nothing.
    EXPECT_TRUE(fullscreen(id)) << "Shift+Escape keeps fullscreen";
    press(id, "Escape");
    EXPECT_TRUE(poll_until([&] { return !fullscreen(id); })) << "Escape leaves fullscreen";

    press(id, "F11");
    ASSERT_TRUE(poll_until([&] { return fullscreen(id); }));
    // Closed while still fullscreen, so that the live rectangle is the screen's and not the one
    // expected in the file.
    run_command("wmctrl -i -c " + id);
    EXPECT_EQ(app.wait(), 0);
    EXPECT_EQ(read_file(folder / "Window.toml"), SAVED) << "the rectangle from before fullscreen";

    const std::string log = read_file(folder / "Log.txt");
    EXPECT_TRUE(contains(log, " INFO Loaded settings from \"" + (folder / "Settings.toml").string() + "\"\n")) << log;
    // Holds only where Vulkan runs on a software driver; a machine that offers a hardware adapter
    // does not log this.
    EXPECT_TRUE(contains(log, " WARN The selected adapter is using a driver that only supports software rendering. "
                              "This is likely to be very slow.\n"))
        << log;
    EXPECT_TRUE(contains(log, " INFO Document loaded in ")) << log;
    EXPECT_FALSE(contains(log, "ERROR")) << log;
}

// While maximized the window covers more than its normal rectangle. The file must come back
// unchanged, with the normal rectangle next to the maximized flag.
TEST(NimbrelWindow, MaximizedWindowIsRestoredMaximizedWithItsNormalRectangle) {
    TempDir data;
    const fs::path folder = data.path() / "Nimbrel";
    const std::string saved = "x = 200\ny = 150\nwidth = 640\nheight = 400\nis_maximized = true\n";
    write_file(folder / "Window.toml", saved);
    Nimbrel app(data.path(), {});
    const std::string id = app.visible_window();
    ASSERT_FALSE(id.empty()) << "no visible window";
    EXPECT_TRUE(poll_until([&] {
        const auto state = wm_state(id);
        return contains(state, "_NET_WM_STATE_MAXIMIZED_VERT") && contains(state, "_NET_WM_STATE_MAXIMIZED_HORZ");
    }));
    run_command("wmctrl -i -c " + id);
    EXPECT_EQ(app.wait(), 0);
    EXPECT_EQ(read_file(folder / "Window.toml"), saved);
    EXPECT_FALSE(contains(read_file(folder / "Log.txt"), "ERROR"));
}

// The driver path given to the program does not exist, which leaves it without an adapter.
TEST(NimbrelWindow, WithoutAGpuAMessageBoxSaysSoBeforeThePanic) {
    TempDir data;
    Nimbrel app(data.path(), {}, "/nonexistent/no-driver.json");
    std::string id;  // the message box, titled like the program (listed by the window manager)
    ASSERT_TRUE(poll_until([&] {
        // Matches windows whose title ends in the word Nimbrel and prints the id without a line
        // break, so that no match gives an empty string.
        id = run_command("wmctrl -l | awk '$NF == \"Nimbrel\" { printf \"%s\", $1 }'");
        return !id.empty();
    })) << "no message box";
    // The box holds the program until it is answered; only then do the panic and its exit code 101
    // follow.
    press(id, "Return");
    EXPECT_EQ(app.wait(), 101);
    const std::string log = read_file(data.path() / "Nimbrel" / "Log.txt");
    EXPECT_TRUE(contains(log, ": Unable to find a GPU! Make sure you have installed required drivers!\n")) << log;
    EXPECT_TRUE(contains(log, "ERROR [panic] ")) << log;
}

}  // namespace
}  // namespace qx::core::testing
