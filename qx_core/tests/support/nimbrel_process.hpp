#pragma once
// The real `nimbrel` program as a child process of a window test under Xvfb: started with its own
// data folder, driven with xdotool and read back from the X screen.
//
// The program draws on input only and then sleeps, so a test never sends input to make frames
// come: it acts as a person would and waits on what the screen shows. Where input must span
// frames (a chord's modifiers held while its key goes down, a button held over a frame), the test
// waits for the program's frames from the scheduler's view of its main thread: a frame is a wake
// of that thread that ends in its sleep.

#include "app_support.hpp"
#include "shell_support.hpp"

#include <csignal>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace qx::core::testing {

// Polls `done` every 50 ms until it holds or `timeout` passed.
inline bool poll_until(const std::function<bool()>& done, std::chrono::milliseconds timeout = std::chrono::seconds(20)) {
    const auto end = std::chrono::steady_clock::now() + timeout;
    while (std::chrono::steady_clock::now() < end) {
        if (done()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return done();
}

// The main thread of process `pid` as the scheduler sees it: its state letter ('S' asleep, 'R'
// running or runnable) and its time on a CPU so far (ns); none once the process is gone.
struct ThreadSample {
    char state = '?';
    unsigned long long ran = 0;
    bool operator==(const ThreadSample&) const = default;
};

inline std::optional<ThreadSample> main_thread_sample(pid_t pid) {
    const std::string task = "/proc/" + std::to_string(pid) + "/task/" + std::to_string(pid);
    std::ifstream stat(task + "/stat");
    std::ifstream schedstat(task + "/schedstat");
    std::string line;
    if (!std::getline(stat, line)) return std::nullopt;
    const auto name_end = line.rfind(')');  // the command name may hold spaces
    if (name_end == std::string::npos || name_end + 2 >= line.size()) return std::nullopt;
    ThreadSample sample;
    sample.state = line[name_end + 2];
    if (!(schedstat >> sample.ran)) return std::nullopt;
    return sample;
}

// Waits until the main thread of `pid` finished `frames` frames that began after the call: it is
// first seen asleep (a frame under way at the call may have begun before the input sent just
// now), then each frame is a run that ends in a sleep of at least 40 ms (longer than a wait inside
// a frame; the loop sleeps 100 ms between the frames that settle the GUI after input, and without
// end when idle). A run followed by a sleep of 300 ms also ends the wait (all done, on a machine so
// busy that the sleeps between frames are short). False when `timeout` passed first.
inline bool wait_for_frames(pid_t pid, int frames = 2, std::chrono::milliseconds timeout = std::chrono::seconds(30)) {
    using Clock = std::chrono::steady_clock;
    const auto end = Clock::now() + timeout;
    auto last = main_thread_sample(pid);
    if (!last) return false;
    bool seen_asleep = false;
    bool running = false;  // a run since the last counted sleep
    bool ran = false;      // any run after the first sleep
    auto asleep_since = Clock::now();
    int done = 0;
    while (Clock::now() < end) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
        const auto now = main_thread_sample(pid);
        if (!now) return false;
        const bool asleep = now->state == 'S' && now->ran == last->ran;
        if (!asleep) {
            if (seen_asleep) running = ran = true;
            asleep_since = Clock::now();
        } else {
            seen_asleep = true;
            const auto slept = Clock::now() - asleep_since;
            if (running && slept >= std::chrono::milliseconds(40)) {
                running = false;
                if (++done >= frames) return true;
            }
            if (ran && slept >= std::chrono::milliseconds(300)) return true;
        }
        last = now;
    }
    return false;
}

class Nimbrel {
public:
    Nimbrel(const std::filesystem::path& data_home, std::vector<std::string> args, const char* vulkan_drivers = nullptr)
        : log_(data_home / "Nimbrel" / "Log.txt") {
        pid_ = ::fork();
        if (pid_ == 0) {
            ::setpgid(0, 0);  // its own group, with the message box process SDL may fork
            ::setenv("XDG_DATA_HOME", data_home.c_str(), 1);
            if (vulkan_drivers) ::setenv("VK_ICD_FILENAMES", vulkan_drivers, 1);
            std::vector<char*> argv{const_cast<char*>(QX_BINARY_DIR "/qx_core/nimbrel")};
            for (auto& arg : args) argv.push_back(arg.data());
            argv.push_back(nullptr);
            ::execv(argv[0], argv.data());
            ::_exit(127);
        }
    }
    Nimbrel(const Nimbrel&) = delete;
    Nimbrel& operator=(const Nimbrel&) = delete;
    ~Nimbrel() {
        if (pid_ > 0 && !status_) {
            ::kill(-pid_, SIGKILL);
            ::waitpid(pid_, nullptr, 0);
        }
    }
    // The exit status once the process ended within the time-out.
    std::optional<int> wait(std::chrono::milliseconds timeout = std::chrono::seconds(20)) {
        poll_until([&] {
            int status = 0;
            if (::waitpid(pid_, &status, WNOHANG) == pid_) status_ = status;
            return status_.has_value();
        }, timeout);
        if (!status_ || !WIFEXITED(*status_)) return std::nullopt;
        return WEXITSTATUS(*status_);
    }
    // The X id of this process's visible window titled "Nimbrel".
    std::string visible_window() {
        std::string id;
        poll_until([&] {
            id = engine::testing::run_command("xdotool search --onlyvisible --pid " + std::to_string(pid_) +
                                              " --name '^Nimbrel$' 2>/dev/null | head -n 1");
            while (!id.empty() && (id.back() == '\n' || id.back() == ' ')) id.pop_back();
            return !id.empty();
        });
        return id;
    }
    // Whether the log says the document was loaded (within the time-out).
    bool document_loaded(std::chrono::milliseconds timeout = std::chrono::seconds(60)) {
        return poll_until([&] { return engine::testing::contains(read_file(log_), " INFO Document loaded in "); },
                          timeout);
    }
    const std::filesystem::path& log() const { return log_; }
    pid_t pid() const { return pid_; }
    // Waits until the program drew `frames` frames (see wait_for_frames).
    bool frames_drawn(int frames = 2) const { return wait_for_frames(pid_, frames); }

private:
    pid_t pid_ = -1;
    std::optional<int> status_;
    std::filesystem::path log_;
};

// One key without modifiers, pressed and released.
inline void press(const std::string& id, const std::string& key) {
    engine::testing::run_command("xdotool windowactivate --sync " + id +
                                 " >/dev/null 2>&1; xdotool key --clearmodifiers " + key);
}

// Modifier keys (xdotool names, space-separated) held around `action` (xdotool commands) as a
// person holds them: they stay down until the program drew a frame with them held, the action
// follows, and after the program drew that too they go up. Sent together, a slow frame would read
// the action with the modifiers already released, and a binding (rightly) would not fire.
inline void hold_around(const Nimbrel& app, const std::string& modifiers, const std::string& action) {
    engine::testing::run_command("xdotool keydown " + modifiers);
    app.frames_drawn();
    engine::testing::run_command("xdotool " + action);
    app.frames_drawn();
    engine::testing::run_command("xdotool keyup " + modifiers);
    app.frames_drawn();
}

// A chord such as "ctrl+k" or "ctrl+shift+c" typed into window `id`, its modifiers held around
// the key.
inline void press_chord(const Nimbrel& app, const std::string& id, const std::string& chord) {
    std::vector<std::string> parts;
    std::stringstream split(chord);
    for (std::string part; std::getline(split, part, '+');) parts.push_back(part);
    const std::string key = parts.back();
    parts.pop_back();
    std::string modifiers;
    for (const std::string& part : parts) {
        modifiers += (part == "ctrl" ? "Control_L" : part == "shift" ? "Shift_L" : part == "alt" ? "Alt_L" : part) + " ";
    }
    engine::testing::run_command("xdotool windowactivate --sync " + id + " >/dev/null 2>&1");
    hold_around(app, modifiers, "key " + key);
}

// A rectangle of the X screen: its RGB pixels, rows from the top.
struct ScreenCrop {
    int x = 0, y = 0, width = 0, height = 0;
    std::vector<std::array<int, 3>> pixels;

    static ScreenCrop read(int x, int y, int width, int height) {
        return {x, y, width, height, engine::testing::screen_region(x, y, width, height)};
    }
    const std::array<int, 3>& at(int column, int row) const { return pixels[std::size_t(row * width + column)]; }
    // The largest channel difference to a crop of the same size.
    int max_difference(const ScreenCrop& other) const {
        if (other.pixels.size() != pixels.size() || pixels.empty()) return 256;
        int most = 0;
        for (std::size_t i = 0; i < pixels.size(); ++i) {
            for (int c = 0; c < 3; ++c) most = std::max(most, std::abs(pixels[i][c] - other.pixels[i][c]));
        }
        return most;
    }
    // How many pixels differ from a crop of the same size by more than `by` on some channel.
    int pixels_differing(const ScreenCrop& other, int by) const {
        if (other.pixels.size() != pixels.size()) return int(pixels.size());
        int count = 0;
        for (std::size_t i = 0; i < pixels.size(); ++i) {
            bool differs = false;
            for (int c = 0; c < 3; ++c) differs = differs || std::abs(pixels[i][c] - other.pixels[i][c]) > by;
            count += differs ? 1 : 0;
        }
        return count;
    }
    // How many pixels differ from their neighbour on the right: zero for a flat fill.
    int edges() const {
        int count = 0;
        for (int row = 0; row < height; ++row) {
            for (int column = 0; column + 1 < width; ++column) count += at(column, row) != at(column + 1, row) ? 1 : 0;
        }
        return count;
    }
};

// The client area once two readings 300 ms apart agree: the frame the program settled on.
inline ScreenCrop stable_window_crop(const engine::testing::XGeometry& client) {
    ScreenCrop last = ScreenCrop::read(client.x, client.y, client.width, client.height);
    poll_until([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        ScreenCrop next = ScreenCrop::read(client.x, client.y, client.width, client.height);
        const bool same = !next.pixels.empty() && next.pixels == last.pixels;
        last = std::move(next);
        return same;
    });
    return last;
}

// `nimbrel` with `document` open in a window of the given client size at the screen's top-left
// corner, loaded and activated.
struct OpenDocument {
    TempDir data;
    std::optional<Nimbrel> app;
    std::string id;
    engine::testing::XGeometry client;

    explicit OpenDocument(const std::string& document, const std::string& settings = {}, int width = 640,
                          int height = 480) {
        write_file(data.path() / "Nimbrel" / "Window.toml",
                   "x = 0\ny = 0\nwidth = " + std::to_string(width) + "\nheight = " + std::to_string(height) +
                       "\nis_maximized = false\n");
        if (!settings.empty()) write_file(data.path() / "Nimbrel" / "Settings.toml", settings);
        app.emplace(data.path(), std::vector<std::string>{document});
        id = app->visible_window();
        if (id.empty() || !app->document_loaded()) return;
        engine::testing::run_command("xdotool windowactivate --sync " + id + " >/dev/null 2>&1");
        client = engine::testing::x_geometry(id);
    }
    bool ready() const { return client.width > 0; }
    // The window's area once it stopped changing.
    ScreenCrop settled() const { return stable_window_crop(client); }
    // The pointer brought to a point of the client area, and the frames that show it there.
    void mouse_to(int x, int y) const {
        engine::testing::run_command("xdotool mousemove " + std::to_string(client.x + x) + " " +
                                     std::to_string(client.y + y));
        app->frames_drawn();
    }
    // An xdotool command, and the frames that take it in.
    void xdotool(const std::string& args) const {
        engine::testing::run_command("xdotool " + args);
        app->frames_drawn();
    }
    // A left click at a point of the client area, the button held over a frame as a hand holds it.
    void click(int x, int y) const {
        mouse_to(x, y);
        xdotool("mousedown 1");
        xdotool("mouseup 1");
    }
    void chord(const std::string& keys) const { press_chord(*app, id, keys); }
    void hold(const std::string& modifiers, const std::string& action) const { hold_around(*app, modifiers, action); }
};

// The row spans [first, last] of a column's runs of `match`ing pixels at least `least` rows long.
inline std::vector<std::array<int, 2>> bands(const ScreenCrop& crop, int column,
                                             const std::function<bool(const std::array<int, 3>&)>& match, int least) {
    std::vector<std::array<int, 2>> found;
    int start = -1;
    for (int row = 0; row <= crop.height; ++row) {
        const bool in = row < crop.height && match(crop.at(column, row));
        if (in && start < 0) start = row;
        if (!in && start >= 0) {
            if (row - start >= least) found.push_back({start, row - 1});
            start = -1;
        }
    }
    return found;
}

// The kit's blue: buttons and collapsing headers.
inline bool blueish(const std::array<int, 3>& c) { return c[2] > 60 && c[2] > c[0] + 30; }

// Presses the chord `keys` once and waits until `shown` holds for the settled window; the
// window's area then.
inline std::optional<ScreenCrop> toggle_until(const OpenDocument& doc, const std::string& keys,
                                              const std::function<bool(const ScreenCrop&)>& shown) {
    std::optional<ScreenCrop> found;
    doc.chord(keys);
    poll_until([&] {
        ScreenCrop window = doc.settled();
        if (!shown(window)) return false;
        found = std::move(window);
        return true;
    }, std::chrono::seconds(60));
    return found;
}

// Ctrl+K until the settings panel shows: its top buttons and section headers in the column at x = 20.
inline std::optional<ScreenCrop> open_settings(const OpenDocument& doc) {
    return toggle_until(doc, "ctrl+k", [](const ScreenCrop& window) { return bands(window, 20, blueish, 10).size() >= 3; });
}

// The page's left, right and bottom edges in the client area: the bounds of its white pixels
// below the toolbar (its top edge may sit under the toolbar).
struct PageEdges {
    int left = 1 << 20, right = -1, bottom = -1;
    bool found() const { return right >= left; }
};

constexpr int BELOW_TOOLBAR = 40;

inline PageEdges page_edges(const ScreenCrop& window) {
    PageEdges edges;
    for (int row = BELOW_TOOLBAR; row < window.height; ++row) {
        for (int column = 0; column < window.width; ++column) {
            const auto& c = window.at(column, row);
            if (c[0] < 200 || c[1] < 200 || c[2] < 200) continue;
            edges.left = std::min(edges.left, column);
            edges.right = std::max(edges.right, column);
            edges.bottom = std::max(edges.bottom, row);
        }
    }
    return edges;
}

inline void right_drag(const OpenDocument& doc, int x, int y, int dx, int dy) {
    doc.mouse_to(x, y);
    doc.xdotool("mousedown 3");
    doc.mouse_to(x + dx, y + dy);
    doc.xdotool("mouseup 3");
}

// Right-drags the page until its bottom edge shows between `low` and `high` (client rows); its
// edges then, or none found.
inline PageEdges show_page_bottom(const OpenDocument& doc, int low, int high) {
    const int middle = doc.client.width / 2;
    PageEdges edges = page_edges(doc.settled());
    for (int tries = 0; tries < 5 && !(edges.found() && edges.bottom >= low && edges.bottom <= high); ++tries) {
        int step = edges.found() ? (low + high) / 2 - edges.bottom : 200;
        step = std::clamp(step, -200, 200);
        const int from = step > 0 ? 100 : 350;
        right_drag(doc, middle, from, 0, step);
        edges = page_edges(doc.settled());
    }
    return edges.found() && edges.bottom >= low && edges.bottom <= high ? edges : PageEdges{};
}

}  // namespace qx::core::testing
