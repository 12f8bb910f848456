#pragma once
// Helpers of the window tests: shell commands (xdotool, wmctrl, xprop, xwininfo, xwd), a
// scripted driver that runs inside the app's Update on the main thread, and the X screen's
// pixels.

#include "qx_engine/app.hpp"
#include "qx_engine/query.hpp"
#include "qx_shell/input/input_plugin.hpp"
#include "qx_shell/window/event_loop.hpp"
#include "qx_shell/window/window_plugin.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

namespace qx::engine::testing {

// Runs a shell command; its standard output.
inline std::string run_command(const std::string& command) {
    std::string out;
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe) return out;
    char buffer[4096];
    while (std::size_t n = fread(buffer, 1, sizeof buffer, pipe)) out.append(buffer, n);
    pclose(pipe);
    return out;
}

inline bool contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

inline Entity primary_window(World& world) {
    auto row = Query<Entity, With<shell::PrimaryWindow>>(world).single();
    QX_ASSERT(row.has_value(), "no primary window");
    return std::get<0>(*row);
}

inline std::string x_window_id(World& world) {
    const auto* handle = world.get<shell::RawWindowHandle>(primary_window(world));
    return handle ? std::to_string(handle->window) : std::string("0");
}

// A list of named steps, each polled once per update until it returns true; a step that does not
// finish within its time-out fails the test and ends the run with AppExit::error(2).
struct Script {
    struct Step {
        std::string name;
        std::function<bool(World&)> poll;
    };
    std::vector<Step> steps;
    std::size_t at = 0;
    std::chrono::steady_clock::time_point started{};
    std::chrono::seconds timeout{20};

    Script& then(std::string name, std::function<bool(World&)> poll) {
        steps.push_back({std::move(name), std::move(poll)});
        return *this;
    }
};

inline void run_script(World& world) {
    auto& script = world.resource_mut<Script>();
    const auto now = std::chrono::steady_clock::now();
    if (script.at >= script.steps.size()) return;
    if (script.started == std::chrono::steady_clock::time_point{}) script.started = now;
    auto& step = script.steps[script.at];
    if (step.poll(world)) {
        ++script.at;
        script.started = now;
        return;
    }
    if (now - script.started > script.timeout) {
        ADD_FAILURE() << "step timed out: " << step.name;
        script.at = script.steps.size();
        world.resource_mut<Events<AppExit>>().send(AppExit::error(2));
    }
}

// A window app with input, driven by `script` in Update.
inline App make_window_app(shell::Window primary, Script script) {
    App app;
    app.add_plugins(shell::InputPlugin{}).add_plugins(shell::WindowPlugin(std::move(primary))).add_plugins(shell::WindowShellPlugin{});
    app.insert_main_thread_resource(std::move(script));
    app.add_systems(Update{}, run_script);
    return app;
}

// The X screen as xwd dumps it, read once; `pixel` gives the RGB of one pixel, {-1, -1, -1}
// outside the image or for a dump the reader does not know.
struct ScreenImage {
    std::string dump;
    std::uint32_t header_size = 0, byte_order = 0, bytes = 0, bytes_per_line = 0, ncolors = 0;
    bool rgb = true;

    [[nodiscard]] std::uint32_t u32(std::size_t at) const {
        return (std::uint32_t(std::uint8_t(dump[at])) << 24) | (std::uint32_t(std::uint8_t(dump[at + 1])) << 16) |
               (std::uint32_t(std::uint8_t(dump[at + 2])) << 8) | std::uint32_t(std::uint8_t(dump[at + 3]));
    }
    [[nodiscard]] std::array<int, 3> pixel(int x, int y) const {
        if (dump.size() < 100 || (bytes != 3 && bytes != 4) || x < 0 || y < 0) return {-1, -1, -1};
        const std::size_t at = header_size + ncolors * 12 + std::size_t(y) * bytes_per_line + std::size_t(x) * bytes;
        if (at + bytes > dump.size()) return {-1, -1, -1};
        std::uint32_t value = 0;
        for (std::uint32_t i = 0; i < bytes; ++i) {
            const auto b = std::uint32_t(std::uint8_t(dump[at + i]));
            value |= byte_order == 0 ? b << (8 * i) : b << (8 * (bytes - 1 - i));
        }
        const int r = int((value >> (rgb ? 16 : 0)) & 0xff), g = int((value >> 8) & 0xff), b = int((value >> (rgb ? 0 : 16)) & 0xff);
        return {r, g, b};
    }
};

inline ScreenImage screen_image() {
    ScreenImage image{run_command("xwd -root -silent")};
    if (image.dump.size() < 100) return image;
    image.header_size = image.u32(0);
    image.byte_order = image.u32(28);
    image.bytes = image.u32(44) / 8;
    image.bytes_per_line = image.u32(48);
    image.rgb = image.u32(56) == 0xff0000;
    image.ncolors = image.u32(76);
    return image;
}

// The RGB of a rectangle of the X screen, rows from the top (read through xwd once); empty when
// the dump cannot be read or the rectangle leaves it.
inline std::vector<std::array<int, 3>> screen_region(int x, int y, int width, int height) {
    const ScreenImage image = screen_image();
    std::vector<std::array<int, 3>> pixels;
    pixels.reserve(std::size_t(std::max(width, 0)) * std::size_t(std::max(height, 0)));
    for (int row = y; row < y + height; ++row) {
        for (int column = x; column < x + width; ++column) {
            const std::array<int, 3> p = image.pixel(column, row);
            if (p[0] < 0) return {};
            pixels.push_back(p);
        }
    }
    return pixels;
}

// The RGB of one pixel of the X screen (read through xwd).
inline std::array<int, 3> screen_pixel(int x, int y) { return screen_image().pixel(x, y); }

// xwininfo's absolute position and size of a window.
struct XGeometry {
    int x = 0, y = 0, width = 0, height = 0;
    bool viewable = false;
};
inline XGeometry x_geometry(const std::string& id) {
    const std::string info = run_command("xwininfo -id " + id + " 2>/dev/null");
    XGeometry g;
    auto field = [&](const std::string& key) {
        const auto at = info.find(key);
        return at == std::string::npos ? 0 : std::atoi(info.c_str() + at + key.size());
    };
    g.x = field("Absolute upper-left X:");
    g.y = field("Absolute upper-left Y:");
    g.width = field("Width:");
    g.height = field("Height:");
    g.viewable = contains(info, "IsViewable");
    return g;
}

}  // namespace qx::engine::testing
