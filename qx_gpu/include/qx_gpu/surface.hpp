#pragma once
// A window surface and its swapchain on an SDL2 window (created with SDL_WINDOW_VULKAN, on an
// instance made with surface_support).
//
// configure() recreates the swapchain only when the configuration really changes: size, format,
// usage, frame latency, or the present mode the surface ends up with (a request for Immediate
// falls back to Mailbox, then to Fifo). Frames: get_current_texture(), record and submit work that
// renders into the texture, then present(). With a frame latency of 1, acquiring waits until the
// previous frame's work has finished. A configuration with a zero width or height (a minimised
// window) is ignored. A surface and its textures belong to one thread (the render thread).

#include "qx_gpu/device.hpp"
#include "qx_gpu/instance.hpp"

#include <expected>
#include <memory>
#include <vector>

struct SDL_Window;

namespace qx::gpu {

namespace detail {
struct SurfaceShared;
}

enum class PresentMode : uint8_t {
    Fifo,       // vsync
    Immediate,  // no vsync; falls back to Mailbox, then Fifo
    Mailbox,    // falls back to Fifo
};

struct SurfaceConfiguration {
    TextureUsages usage = TextureUsage::RenderAttachment;
    TextureFormat format = TextureFormat::Bgra8Unorm;
    uint32_t width = 0;
    uint32_t height = 0;
    PresentMode present_mode = PresentMode::Fifo;
    uint32_t desired_maximum_frame_latency = 1;
    bool operator==(const SurfaceConfiguration&) const = default;
};

struct SurfaceCapabilities {
    std::vector<TextureFormat> formats;
    std::vector<PresentMode> present_modes;
};

enum class SurfaceError : uint8_t { Timeout, Outdated, Lost };

class SurfaceTexture {
public:
    SurfaceTexture(std::shared_ptr<detail::SurfaceShared> surface, Texture texture, uint32_t image, bool suboptimal);
    SurfaceTexture(SurfaceTexture&& other) noexcept = default;
    SurfaceTexture& operator=(SurfaceTexture&&) = delete;
    ~SurfaceTexture();  // presents when present() was not called

    const Texture& texture() const { return texture_; }
    // The swapchain no longer matches the surface exactly; reconfigure soon.
    bool suboptimal() const { return suboptimal_; }
    // Queues the image for presentation after all work submitted so far. Outdated means the
    // surface must be configured again.
    std::expected<void, SurfaceError> present();

private:
    std::shared_ptr<detail::SurfaceShared> surface_;
    Texture texture_;
    uint32_t image_ = 0;
    bool suboptimal_ = false;
    bool presented_ = false;
};

class Surface {
public:
    static std::expected<Surface, GpuError> create(const Instance& instance, SDL_Window* window);

    SurfaceCapabilities capabilities(const Device& device) const;
    // The present mode a request ends up with on this surface.
    PresentMode resolve_present_mode(const Device& device, PresentMode requested) const;

    void configure(const Device& device, const SurfaceConfiguration& configuration);
    std::expected<SurfaceTexture, SurfaceError> get_current_texture();

    // The present mode in use and how many swapchains were created so far.
    PresentMode present_mode() const;
    uint64_t swapchain_count() const;

private:
    std::shared_ptr<detail::SurfaceShared> shared_;
};

}  // namespace qx::gpu
