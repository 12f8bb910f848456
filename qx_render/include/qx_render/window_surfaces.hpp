#pragma once
// Window presentation. Main world: each native window gets a `WindowSurface` (made on the main
// thread, where SDL's window lives). Render world: `ExtractedWindows` mirrors the windows every
// frame; `prepare_windows` (RenderSet::ManageViews) configures each swapchain from the window's
// size, present mode and frame latency and acquires this frame's texture; `present_windows`
// presents them after the graph's commands were submitted.

#include "qx_engine/world.hpp"
#include "qx_gpu/surface.hpp"
#include "qx_shell/window/window.hpp"

#include <memory>
#include <optional>
#include <unordered_map>

namespace qx::render {

struct WindowSurface {  // main world, on a window entity; shared with the render world
    std::shared_ptr<gpu::Surface> surface;
};

struct ExtractedWindow {
    engine::Entity entity;  // the main world's window entity
    std::shared_ptr<gpu::Surface> surface;
    std::uint32_t physical_width = 0;
    std::uint32_t physical_height = 0;
    shell::PresentMode present_mode = shell::PresentMode::AutoVsync;
    std::uint32_t desired_maximum_frame_latency = 2;
    gpu::TextureFormat format = gpu::TextureFormat::Bgra8Unorm;
    std::optional<gpu::TextureFormat> chosen_format;  // fixed at the first configuration
    std::shared_ptr<gpu::SurfaceTexture> swap_chain_texture;  // this frame's, until presented
    gpu::TextureView swap_chain_view;
};

class ExtractedWindows {
public:
    std::optional<engine::Entity> primary;
    [[nodiscard]] const ExtractedWindow* get(engine::Entity window) const;
    ExtractedWindow* get_mut(engine::Entity window);
    std::unordered_map<std::uint64_t, ExtractedWindow> windows;  // by main entity bits
};

gpu::PresentMode gpu_present_mode(shell::PresentMode mode);

void create_window_surfaces(engine::World& main_world);  // main world, Last (main thread)
void extract_windows(engine::World& render_world);       // ExtractSchedule
void prepare_windows(engine::World& render_world);       // RenderSet::ManageViews
void present_windows(engine::World& render_world);       // after submission

}  // namespace qx::render
