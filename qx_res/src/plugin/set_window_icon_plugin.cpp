/*
 * Adds a startup system that goes through the SDL windows and gives each X11 one the decoded
 * embedded icon. A window that cannot take it is logged and skipped, and the loop goes on with the
 * next. Without an `SdlWindows` resource nothing happens.
 */
#include "qx_res/plugin/set_window_icon_plugin.hpp"

#include "qx_engine/app.hpp"
#include "qx_engine/query.hpp"
#include "qx_res/plugin/embedded_icon.hpp"
#include "qx_shell/window/sdl_windows.hpp"
#include "qx_shell/window/window.hpp"

#include <SDL2/SDL.h>
#include <spdlog/spdlog.h>

namespace qx::res::plugin {
void set_window_icon(std::uint16_t icon_id, engine::World& world) {
    auto* windows = world.get_resource_mut<shell::SdlWindows>();
    if (windows == nullptr) return;
    for (engine::Entity entity : windows->entities()) {
        SDL_Window* native = windows->get(entity);
        if (native == nullptr) continue;  // no native window yet
        const auto* handle = world.get<shell::RawWindowHandle>(entity);
        if (handle == nullptr || handle->kind != shell::RawWindowHandle::Kind::X11) {
            spdlog::warn("Only X11 window icons are currently supported");
            continue;
        }
        if (icon_id != WINDOW_ICON_ID) {
            spdlog::warn("Could not set the icon for a window: no embedded icon {}", icon_id);
            continue;
        }
        // The surface made below borrows these pixels instead of copying them, so `icon` has to
        // outlive it.
        auto icon = decode_png_rgba(embedded_icon_png());
        SDL_Surface* surface =
            icon ? SDL_CreateRGBSurfaceWithFormatFrom(icon->pixels.data(), static_cast<int>(icon->width),
                                                      static_cast<int>(icon->height), 32,
                                                      static_cast<int>(icon->width * 4), SDL_PIXELFORMAT_RGBA32)
                 : nullptr;
        // Null covers both a failed decode and a failed surface creation.
        if (surface == nullptr) {
            spdlog::warn("Loading the embedded icon failed when trying to set window icon");
            continue;
        }
        SDL_SetWindowIcon(native, surface);
        // SDL keeps its own copy of the icon, so the surface can be freed at once.
        SDL_FreeSurface(surface);
    }
}

void SetWindowIconPlugin::build(engine::App& app) {
    app.add_systems(engine::Startup{}, [id = icon_id](engine::World& world) { set_window_icon(id, world); });
}

}  // namespace qx::res::plugin
