#pragma once
// An X11 window's Vulkan surface on a connection of its own.
//
// The driver's presentation reads replies from the connection a surface was made on, on the
// render thread. On the window's own connection (the one SDL reads events from) it would also take
// the window's events, the event loop's wake-ups among them, off the socket into the library's
// queue while the event loop sleeps in poll() on that socket: the loop would not wake until some
// later event arrived. A second connection to the same display keeps the two apart.
//
// Compiled on its own: Xlib's headers define macros (None, Always, ...) that clash with names of
// this layer.

#include <vulkan/vulkan.h>

#include <memory>
#include <optional>

struct SDL_Window;

namespace qx::gpu::detail {

struct X11ConnectionClose {
    void operator()(void* connection) const;  // xcb_disconnect
};
using X11Connection = std::unique_ptr<void, X11ConnectionClose>;

struct X11Surface {
    VkSurfaceKHR surface = VK_NULL_HANDLE;
    X11Connection connection;  // must outlive the surface
};

// None when the window is not an X11 window or the connection or surface cannot be made; the
// instance must have VK_KHR_xcb_surface enabled.
std::optional<X11Surface> create_x11_surface(VkInstance instance, SDL_Window* window);

}  // namespace qx::gpu::detail
