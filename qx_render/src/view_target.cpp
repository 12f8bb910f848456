/*
 * Gives each extracted camera the textures it draws into and the view its result goes out to.
 * prepare_view_targets needs the window textures to be acquired already: a camera whose window has
 * none loses its ViewTarget, and the camera driver then passes it over. After the frame,
 * release_window_outputs drops the window views again.
 */
#include "qx_render/view_target.hpp"

#include "qx_engine/query.hpp"
#include "qx_render/camera.hpp"
#include "qx_render/render_resources.hpp"
#include "qx_render/window_surfaces.hpp"

namespace qx::render {

void prepare_view_targets(engine::World& render_world) {
    auto& cache = render_world.init_resource<TextureCache>();
    const auto& device = render_world.resource<RenderDevice>().device;
    const auto* windows = render_world.get_resource<ExtractedWindows>();
    // Insertions and removals are collected and applied after the loop, so entities do not change
    // while the query iterates.
    std::vector<std::pair<engine::Entity, ViewTarget>> made;
    std::vector<engine::Entity> without;
    for (auto [entity, camera] : engine::Query<engine::Entity, const ExtractedCamera&>(render_world)) {
        ViewTarget target;
        if (camera.target.kind == RenderTarget::Kind::Texture) {
            target.out_view = camera.target.texture.view;
            target.out_format = camera.target.texture.texture.format();
        } else {
            const ExtractedWindow* window = windows ? windows->get(camera.target.window) : nullptr;
            if (!window || !window->swap_chain_view) {
                // A ViewTarget left from an earlier frame has to go, or the camera would still be
                // drawn with outdated textures.
                without.push_back(entity);
                continue;
            }
            target.out_view = window->swap_chain_view;
            target.out_format = window->format;
        }
        const auto [width, height] = *camera.physical_target_size;
        target.sample_count = camera.sample_count;
        // Each camera gets two main textures, taken from the cache anew every frame. With
        // sample_count 4, each is joined by a 4-sample texture, four in all; with 1, multisampled
        // stays unset.
        for (std::uint32_t i = 0; i < 2; ++i) {
            gpu::TextureDescriptor descriptor{
                .label = i == 0 ? "main texture a" : "main texture b",
                .size = {width, height, 1},
                .format = MAIN_TEXTURE_FORMAT,
                .usage = gpu::TextureUsage::RenderAttachment | gpu::TextureUsage::TextureBinding |
                         gpu::TextureUsage::CopySrc};
            target.main[i].texture = cache.get(device, descriptor);
            if (camera.sample_count > 1) {
                descriptor.label = i == 0 ? "main texture a multisampled" : "main texture b multisampled";
                descriptor.sample_count = camera.sample_count;
                descriptor.usage = gpu::TextureUsage::RenderAttachment | gpu::TextureUsage::TextureBinding;
                target.main[i].multisampled = cache.get(device, descriptor);
            }
        }
        made.emplace_back(entity, std::move(target));
    }
    for (auto& [entity, target] : made) render_world.insert(entity, std::move(target));
    // Also covers entities that have a target from before but are no longer cameras.
    for (auto [entity] : engine::Query<engine::Entity, engine::With<ViewTarget>, engine::Without<ExtractedCamera>>(render_world)) without.push_back(entity);
    for (engine::Entity entity : without) render_world.remove<ViewTarget>(entity);
}

}  // namespace qx::render

namespace qx::render {

// Clears the output view of window cameras, so their ViewTarget does not hold on to a swap chain
// view after presentation. Texture targets keep theirs.
void release_window_outputs(engine::World& render_world) {
    for (auto [camera, target] : engine::Query<const ExtractedCamera&, ViewTarget&>(render_world)) {
        if (camera.target.kind != RenderTarget::Kind::Texture) target.out_view = {};
    }
}

}  // namespace qx::render
