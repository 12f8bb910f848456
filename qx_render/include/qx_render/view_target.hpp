#pragma once
// The textures a view renders into (render world component on the camera's render entity, made
// each frame in RenderSet::ManageViews):
//   - two alternating main textures (rgba8unorm, 1 sample), each with a multisampled companion
//     of the view's sample count when that is above 1; `main_texture_view` is the companion of
//     the current one (or the texture itself), `main_texture_other_view` that of the other one;
//   - the output: the window's swapchain texture or the camera's texture target;
//   - first-use flags (shared atomics): the first pass that takes a texture clears it.

#include "qx_engine/world.hpp"
#include "qx_gpu/device.hpp"
#include "qx_render/texture_cache.hpp"

#include <array>
#include <atomic>
#include <memory>

namespace qx::render {

inline constexpr gpu::TextureFormat MAIN_TEXTURE_FORMAT = gpu::TextureFormat::Rgba8Unorm;

struct MainTarget {
    CachedTexture texture;                     // 1 sample
    std::optional<CachedTexture> multisampled;  // the view's sample count, when above 1
    [[nodiscard]] const CachedTexture& attachment() const { return multisampled ? *multisampled : texture; }
};

struct ViewTarget {
    std::array<MainTarget, 2> main;
    std::shared_ptr<std::atomic<std::uint32_t>> main_index = std::make_shared<std::atomic<std::uint32_t>>(0);
    std::shared_ptr<std::atomic<bool>> main_first_use = std::make_shared<std::atomic<bool>>(true);
    gpu::TextureView out_view;
    gpu::TextureFormat out_format = gpu::TextureFormat::Bgra8Unorm;
    std::uint32_t sample_count = 1;

    [[nodiscard]] const MainTarget& current() const { return main[main_index->load() & 1]; }
    [[nodiscard]] const MainTarget& other() const { return main[(main_index->load() + 1) & 1]; }
    [[nodiscard]] const gpu::TextureView& main_texture_view() const { return current().attachment().default_view; }
    [[nodiscard]] const gpu::TextureView& main_texture_other_view() const { return other().attachment().default_view; }
    [[nodiscard]] const gpu::Texture& main_texture() const { return current().attachment().texture; }
    // True for the first caller in the frame (that pass clears); false afterwards (load).
    bool take_main_first_use() const { return main_first_use->exchange(false); }
    // Makes the other main texture current; returns (source, destination) views.
    void swap_main() const { main_index->fetch_add(1); }
};

// A view's depth texture (made by the program's prepare step, normally from the texture cache).
// The first pass of the frame that attaches it clears it to `clear_value`; later ones load.
struct ViewDepthTexture {
    gpu::Texture texture;
    gpu::TextureView view;
    float clear_value = 0.0f;
    std::shared_ptr<std::atomic<bool>> first_use = std::make_shared<std::atomic<bool>>(true);

    gpu::RenderPassDepthAttachment get_attachment(gpu::StoreOp store = gpu::StoreOp::Store) const {
        const bool first = first_use->exchange(false);
        return {.view = view, .depth_load = first ? gpu::LoadOp::Clear : gpu::LoadOp::Load,
                .depth_clear_value = clear_value, .depth_store = store};
    }
};

void prepare_view_targets(engine::World& render_world);
// RenderSet::Cleanup: views into windows let go of the presented swapchain image.
void release_window_outputs(engine::World& render_world);  // RenderSet::ManageViews, after the windows

}  // namespace qx::render
