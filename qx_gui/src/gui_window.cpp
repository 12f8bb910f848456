/*
 * Feeds the primary window's SDL events to the GUI and keeps the GUI's display size matching that
 * window. Connecting registers a listener, which filters events by window id, translates them and
 * appends the result to GuiInputQueue, and a PreUpdate system, which refreshes GuiDisplay before
 * the frame begins. Both look the window up again on every call, and both leave their resource
 * alone when no native window is found.
 */
#include "gui_window.hpp"

#include "qx_shell/window/sdl_event_listeners.hpp"

#include <SDL2/SDL.h>
#include <SDL2/SDL_vulkan.h>

#include <iterator>
#include <optional>

namespace qx::gui {
namespace {

// The SDL window an input event belongs to; none for events of no window.
std::optional<Uint32> window_id_of(const SDL_Event& event) {
    switch (event.type) {
        case SDL_MOUSEMOTION: return event.motion.windowID;
        case SDL_MOUSEBUTTONDOWN:
        case SDL_MOUSEBUTTONUP: return event.button.windowID;
        case SDL_MOUSEWHEEL: return event.wheel.windowID;
        case SDL_KEYDOWN:
        case SDL_KEYUP: return event.key.windowID;
        case SDL_TEXTINPUT: return event.text.windowID;
        case SDL_WINDOWEVENT: return event.window.windowID;
        default: return std::nullopt;
    }
}

// Null when the SdlWindows resource is absent or the query yields no single row, so callers must
// check before using the window.
SDL_Window* primary_native_window(engine::World& world) {
    const auto* windows = world.get_resource<shell::SdlWindows>();
    if (windows == nullptr) {
        return nullptr;
    }
    auto row = engine::Query<engine::Entity, engine::With<shell::PrimaryWindow>>(world).single();
    return row ? windows->get(std::get<0>(*row)) : nullptr;
}

}  // namespace

void queue_primary_window_input(engine::World& main_world, const SDL_Event& event) {
    const std::optional<Uint32> id = window_id_of(event);
    SDL_Window* primary = id ? primary_native_window(main_world) : nullptr;
    // Reading *id is valid here because primary can be non-null only when id holds a value.
    if (primary == nullptr || SDL_GetWindowID(primary) != *id) {
        return;
    }
    std::vector<GuiInputEvent> events = translate_sdl_event(event);
    auto* queue = main_world.get_resource_mut<GuiInputQueue>();
    if (queue == nullptr || events.empty()) {
        return;
    }
    // Appended at the end, so events queued earlier are still handled in the order they arrived.
    queue->events.insert(queue->events.end(), std::make_move_iterator(events.begin()),
                         std::make_move_iterator(events.end()));
}

void follow_primary_window(engine::MainThread, engine::Res<shell::SdlWindows> windows, engine::Query<engine::Entity, engine::With<shell::PrimaryWindow>> primary,
                           engine::ResMut<GuiDisplay> display) {
    auto row = primary.single();
    SDL_Window* native = row ? windows->get(std::get<0>(*row)) : nullptr;
    if (native == nullptr) {
        return;
    }
    int width = 0;
    int height = 0;
    int pixels_wide = 0;
    int pixels_high = 0;
    SDL_GetWindowSize(native, &width, &height);
    SDL_Vulkan_GetDrawableSize(native, &pixels_wide, &pixels_high);
    if (width <= 0 || height <= 0) {
        return;  // minimized: the last size stands
    }
    // Only widths decide the scale: 800 units over 1600 drawable pixels give 2.0. A drawable width
    // of 0 falls back to 1.0.
    const GuiDisplay now{static_cast<float>(width), static_cast<float>(height),
                         pixels_wide > 0 ? static_cast<float>(pixels_wide) / static_cast<float>(width) : 1.0F};
    const GuiDisplay& last = display.read();
    // Assigned only on a difference, so an unchanged window leaves the resource unwritten.
    if (now.width != last.width || now.height != last.height || now.framebuffer_scale != last.framebuffer_scale) {
        *display = now;
    }
}

void connect_gui_to_window_shell(engine::App& app) {
    app.world().resource_mut<shell::SdlEventListeners>().listeners.emplace_back(queue_primary_window_input);
    app.add_systems(engine::PreUpdate{}, engine::system(follow_primary_window).before(begin_gui_frame));
}

}  // namespace qx::gui
