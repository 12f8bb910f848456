/*
 * Finds a visible place for the primary window and reveals it in steps over the first frames.
 * restore_window_state passes the saved state and the monitor rectangles to fit_window_state,
 * which asks nearest_display for the display to fit into, and the result goes both to the window
 * and to LatestWindowState. The reveal reads that resource, so the restoring must have run before
 * it. Positions are signed and sizes unsigned 32-bit values, so edges are computed in 64 bits and
 * clamped rather than left to wrap.
 */
#include "app/window_placement.hpp"

#include "qx_base/panic.hpp"

#include <SDL2/SDL.h>

#include <algorithm>
#include <limits>
#include <vector>

namespace qx::core::app {
namespace {

constexpr std::int64_t I32_MAX = std::numeric_limits<std::int32_t>::max();
constexpr std::int64_t I32_MIN = std::numeric_limits<std::int32_t>::min();

std::int32_t saturate(std::int64_t value) { return static_cast<std::int32_t>(std::clamp(value, I32_MIN, I32_MAX)); }
// An edge past the 32-bit range stops at its limit: 2147483000 + 1920 gives 2147483647, where a
// wrapped sum would put the right edge far to the left of the display.
std::int32_t add(std::int32_t a, std::int64_t b) { return saturate(std::int64_t{a} + b); }

}  // namespace

std::optional<DisplayRect> nearest_display(std::span<const DisplayRect> displays, std::int32_t x, std::int32_t y) {
    std::optional<DisplayRect> chosen;
    // Starting at the largest possible distance and comparing with <= means that even a display
    // whose distance saturates is taken, so a list with entries yields a result.
    std::int64_t best = I32_MAX;
    for (const DisplayRect& display : displays) {
        const std::int32_t right = add(display.x, display.width);
        const std::int32_t bottom = add(display.y, display.height);
        // The gap is 0 while x lies between the edges, both included. For a display from 1920 to
        // 3840 and x = 1900 the candidates are 20, -1940 and 0, so dx is 20.
        const std::int64_t dx = std::max({std::int64_t{saturate(std::int64_t{display.x} - x)},
                                          std::int64_t{saturate(std::int64_t{x} - right)}, std::int64_t{0}});
        const std::int64_t dy = std::max({std::int64_t{saturate(std::int64_t{display.y} - y)},
                                          std::int64_t{saturate(std::int64_t{y} - bottom)}, std::int64_t{0}});
        // A gap is at most 2^31 - 1, so its square fits in 64 bits, and capping both squares keeps
        // the sum small. From a gap of 46341 the square exceeds the cap, so displays that far away
        // tie and their order decides.
        const std::int64_t distance = std::min(std::min(dx * dx, I32_MAX) + std::min(dy * dy, I32_MAX), I32_MAX);
        if (distance <= best) {
            chosen = display;
            best = distance;
            // Stopping here lets the first containing display win; otherwise <= would replace it
            // with a later one that overlaps it.
            if (distance == 0) break;
        }
    }
    return chosen;
}

settings::WindowState fit_window_state(settings::WindowState state, std::span<const DisplayRect> displays) {
    state.width = std::max(state.width, MIN_WINDOW_WIDTH);
    state.height = std::max(state.height, MIN_WINDOW_HEIGHT);
    const auto display = nearest_display(displays, state.x, state.y);
    if (!display) return state;  // no display reported: keep the loaded rectangle
    const DisplayRect& d = *display;
    // Touching edges count as inside, so a window exactly as large as the display is left alone.
    const bool inside = state.x >= d.x && state.y >= d.y && add(state.x, state.width) <= add(d.x, d.width) &&
                        add(state.y, state.height) <= add(d.y, d.height);
    if (inside) return state;
    // The display's size wins over the minimum size here. Shrinking comes before moving, so that
    // the differences below cannot be negative.
    state.width = std::min(state.width, d.width);
    state.height = std::min(state.height, d.height);
    // On a display at x = 0 of width 1920, a window at 1500 of width 800 moves to 1920 - 800 =
    // 1120, and one at -50 moves to 0. Since the window is no wider than the display, the outer
    // max matters just for positions left of it.
    state.x = std::max(std::min(state.x, add(d.x, std::int64_t{d.width} - state.width)), d.x);
    state.y = std::max(std::min(state.y, add(d.y, std::int64_t{d.height} - state.height)), d.y);
    return state;
}

void restore_window_state(engine::Query<shell::Window&, engine::With<shell::PrimaryWindow>> windows,
                          engine::Query<const shell::Monitor&> monitors, engine::Commands commands,
                          engine::MainThread) {
    auto row = windows.single();
    QX_ASSERT(row.has_value(), "restore_window_state needs exactly one primary window");
    auto& [window] = *row;

    std::vector<std::pair<std::uint32_t, DisplayRect>> ordered;
    for (auto [monitor] : monitors) ordered.push_back({monitor.index, {monitor.x, monitor.y, monitor.width, monitor.height}});
    // nearest_display depends on the order when displays overlap or tie, so the monitors are put
    // in index order instead of the order the query yields them.
    std::stable_sort(ordered.begin(), ordered.end(), [](auto& a, auto& b) { return a.first < b.first; });
    std::vector<DisplayRect> displays;
    for (auto& [index, rect] : ordered) displays.push_back(rect);

    // The fitted state, not the loaded one, is kept for the reveal, which would otherwise write an
    // off-screen position back.
    const settings::WindowState fitted = fit_window_state(settings::load_window_state(), displays);
    window.position = shell::WindowPosition{fitted.x, fitted.y};
    window.resolution.physical_width = fitted.width;
    window.resolution.physical_height = fitted.height;
    commands.insert_resource(LatestWindowState{fitted});
}

void show_primary_window_after_first_frame_rendered(
    engine::Local<std::uint32_t> runs,
    engine::Query<engine::Entity, shell::Window&, shell::WindowPlacement&, engine::With<shell::PrimaryWindow>> windows,
    engine::ResMut<PrimaryWindowReady> ready, engine::Res<LatestWindowState> latest,
    engine::ResMut<UpdateModeManager> requests, std::optional<engine::Res<shell::SdlWindows>> native,
    engine::MainThread) {
    // The count lasts from run to run: 0 and 1 just ask for another frame, 2 shows the window, 3
    // maximizes it if needed and reports it ready, and at 4 the system does nothing more.
    std::uint32_t& count = *runs;
    if (count >= 2 && count <= 3) {
        auto row = windows.single();
        QX_ASSERT(row.has_value(), "the primary window is shown only when there is exactly one");
        auto& [entity, window, placement] = *row;
        const settings::WindowState& state = latest->state;
        if (count == 2) {
            window.position = shell::WindowPosition{state.x, state.y};
            window.resolution.physical_width = state.width;
            window.resolution.physical_height = state.height;
            window.visible = true;
        } else {
            // Shown normal first, so that the window manager keeps the rectangle above as the
            // normal one, then maximized.
            if (state.is_maximized && native) {
                // Without a native window the maximizing is skipped, but the window is still
                // reported ready below, so systems waiting for that are not held up.
                if (SDL_Window* sdl = (*native)->get(entity)) {
                    SDL_MaximizeWindow(sdl);
                    placement.maximized = true;  // SDL reports no change the program made
                }
            }
            ready->ready = true;
        }
    }
    if (count <= 3) {
        // A hidden window gets no events to wake the loop: ask for the frames up to the reveal.
        requests->continuous = true;
        ++count;
    }
}

}  // namespace qx::core::app
