/*
 * Takes windows from the main world to presented surface textures. create_window_surfaces attaches
 * a shared surface to each main-world window, and extract_windows copies the window state into the
 * render world's ExtractedWindows. prepare_windows then configures the surfaces and acquires a
 * texture for each, cameras draw to its view, and present_windows shows and releases it. An empty
 * swap_chain_view means the window has no output this frame.
 */
#include "qx_render/window_surfaces.hpp"

#include "qx_engine/query.hpp"
#include "qx_render/extract.hpp"
#include "qx_render/render_resources.hpp"
#include "qx_shell/window/sdl_windows.hpp"

#include <spdlog/spdlog.h>

#include <algorithm>

namespace qx::render {

const ExtractedWindow* ExtractedWindows::get(engine::Entity window) const {
    auto it = windows.find(entity_bits(window));
    return it == windows.end() ? nullptr : &it->second;
}

ExtractedWindow* ExtractedWindows::get_mut(engine::Entity window) {
    auto it = windows.find(entity_bits(window));
    return it == windows.end() ? nullptr : &it->second;
}

// Both automatic modes map to a fixed choice, Fifo with vsync and Immediate without; surface
// support is not consulted here.
gpu::PresentMode gpu_present_mode(shell::PresentMode mode) {
    switch (mode) {
        case shell::PresentMode::AutoVsync:
        case shell::PresentMode::Fifo: return gpu::PresentMode::Fifo;
        case shell::PresentMode::AutoNoVsync:
        case shell::PresentMode::Immediate: return gpu::PresentMode::Immediate;
        case shell::PresentMode::Mailbox: return gpu::PresentMode::Mailbox;
    }
    // Reached only by a value outside the enumerators, which is treated as Fifo.
    return gpu::PresentMode::Fifo;
}

void create_window_surfaces(engine::World& main_world) {
    auto* windows = main_world.get_resource_mut<shell::SdlWindows>();
    const auto* instance = main_world.get_resource<RenderInstance>();
    if (!windows || !instance) return;
    // Collected before the loop that inserts, since inserting WindowSurface changes what the query
    // matches.
    std::vector<engine::Entity> missing;
    for (auto [entity] : engine::Query<engine::Entity, engine::With<shell::Window>, engine::Without<WindowSurface>>(main_world)) missing.push_back(entity);
    for (engine::Entity entity : missing) {
        SDL_Window* native = windows->get(entity);
        // A window without a native handle, or whose surface failed below, still lacks
        // WindowSurface and is tried again on the next run.
        if (!native) continue;
        auto surface = gpu::Surface::create(instance->instance, native);
        if (!surface) {
            spdlog::error("no GPU surface for a window: {}", surface.error().message);
            continue;
        }
        main_world.insert(entity, WindowSurface{std::make_shared<gpu::Surface>(std::move(*surface))});
    }
}

// Rebuilds the window map from scratch each frame, so a window that closed or lost its surface
// drops out. The old entry is moved over first to carry its chosen_format along.
void extract_windows(engine::World& render_world) {
    engine::World& main = *render_world.resource<MainWorld>().world;
    auto& extracted = render_world.init_resource<ExtractedWindows>();
    extracted.primary.reset();
    std::unordered_map<std::uint64_t, ExtractedWindow> next;
    for (auto [entity, window, surface] : engine::Query<engine::Entity, const shell::Window&, const WindowSurface&>(main)) {
        if (main.has<shell::PrimaryWindow>(entity)) extracted.primary = entity;
        ExtractedWindow entry;
        if (auto* old = extracted.get_mut(entity)) entry = std::move(*old);
        entry.entity = entity;
        entry.surface = surface.surface;
        entry.physical_width = window.physical_width();
        entry.physical_height = window.physical_height();
        entry.present_mode = window.present_mode;
        // At least one frame of latency is requested, so a setting of 0 becomes 1.
        entry.desired_maximum_frame_latency = std::max<std::uint32_t>(1, window.desired_maximum_frame_latency);
        // No texture or view passes from one frame to the next; prepare_windows has to acquire
        // them again.
        entry.swap_chain_texture.reset();
        entry.swap_chain_view = {};
        next.emplace(entity_bits(entity), std::move(entry));
    }
    // Windows that went drop their surfaces here, on the render thread, before SDL closes them.
    extracted.windows = std::move(next);
}

void prepare_windows(engine::World& render_world) {
    auto* extracted = render_world.get_resource_mut<ExtractedWindows>();
    if (!extracted) return;
    const auto& device = render_world.resource<RenderDevice>().device;
    for (auto& [key, window] : extracted->windows) {
        // A window with no area, such as a minimized one, is not configured and has no output this
        // frame.
        if (window.physical_width == 0 || window.physical_height == 0) continue;
        // The format is chosen once per window and then kept. Bgra8Unorm wins if the surface lists
        // it or lists nothing; otherwise the first listed format is taken.
        if (!window.chosen_format) {
            const auto formats = window.surface->capabilities(device).formats;
            const bool has_bgra = std::ranges::find(formats, gpu::TextureFormat::Bgra8Unorm) != formats.end();
            window.chosen_format = has_bgra || formats.empty() ? gpu::TextureFormat::Bgra8Unorm : formats.front();
        }
        window.format = *window.chosen_format;
        const gpu::SurfaceConfiguration configuration{
            .usage = gpu::TextureUsage::RenderAttachment,
            .format = window.format,
            .width = window.physical_width,
            .height = window.physical_height,
            .present_mode = gpu_present_mode(window.present_mode),
            .desired_maximum_frame_latency = window.desired_maximum_frame_latency};
        // Configured on every frame, so a new size or present mode takes effect without separate
        // change tracking.
        window.surface->configure(device, configuration);
        auto texture = window.surface->get_current_texture();
        if (!texture) {
            spdlog::debug("window texture not acquired ({}); skipping the frame", static_cast<int>(texture.error()));
            // The view stays empty, so cameras on this window lose their target for the frame and
            // acquisition is tried again in the next.
            continue;
        }
        window.swap_chain_texture = std::make_shared<gpu::SurfaceTexture>(std::move(*texture));
        window.swap_chain_view = window.swap_chain_texture->texture().create_view();
    }
}

void present_windows(engine::World& render_world) {
    auto* extracted = render_world.get_resource_mut<ExtractedWindows>();
    if (!extracted) return;
    for (auto& [key, window] : extracted->windows) {
        if (!window.swap_chain_texture) continue;
        if (auto presented = window.swap_chain_texture->present(); !presented) {
            spdlog::debug("window presentation failed ({})", static_cast<int>(presented.error()));
        }
        // Released even when presenting failed, so the surface is not left with an outstanding
        // texture when it is configured again.
        window.swap_chain_texture.reset();
        window.swap_chain_view = {};
    }
}

}  // namespace qx::render
