/*
 * Makes an X11 window's Vulkan surface over a private xcb connection, and gives both to the caller
 * only when each step has succeeded.
 */
#include "x11_surface.hpp"

#include <SDL2/SDL_syswm.h>
#include <xcb/xcb.h>
#include <vulkan/vulkan_xcb.h>

namespace qx::gpu::detail {

void X11ConnectionClose::operator()(void* connection) const {
    xcb_disconnect(static_cast<xcb_connection_t*>(connection));
}

std::optional<X11Surface> create_x11_surface(VkInstance instance, SDL_Window* window) {
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (!SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11) return std::nullopt;
    // xcb_connect returns an object even when it fails, and that object must still be
    // disconnected, so the owner takes it before the error check. Each early return below then
    // closes it.
    X11Connection connection(xcb_connect(DisplayString(info.info.x11.display), nullptr));
    auto* xcb = static_cast<xcb_connection_t*>(connection.get());
    if (xcb_connection_has_error(xcb) != 0) return std::nullopt;
    const VkXcbSurfaceCreateInfoKHR create{.sType = VK_STRUCTURE_TYPE_XCB_SURFACE_CREATE_INFO_KHR,
                                           .connection = xcb,
                                           .window = static_cast<xcb_window_t>(info.info.x11.window)};
    X11Surface made;
    if (vkCreateXcbSurfaceKHR(instance, &create, nullptr, &made.surface) != VK_SUCCESS) return std::nullopt;
    made.connection = std::move(connection);
    return made;
}

}  // namespace qx::gpu::detail
