// Screenshot rendering: every tile through the camera's render sub-graph, read back at once, then
// stitched off the render thread.

#include "log/log_facility.hpp"
#include "passes/final_passes.hpp"
#include "passes/render_node.hpp"
#include "passes/screenshot/screenshot.hpp"
#include "passes/view.hpp"
#include "qx_base/panic.hpp"
#include "qx_engine/query.hpp"
#include "qx_engine/task_pool.hpp"
#include "qx_render/render_plugin.hpp"
#include "qx_render/render_resources.hpp"
#include "qx_render/view_target.hpp"

#include <algorithm>
#include <cstring>
#include <span>
#include <unordered_map>
#include <utility>

namespace qx::core::passes {

namespace {

constexpr std::int64_t ASSEMBLY_PRIORITY = -1;

// The optional is itself the saved value: nullopt here means the camera had no viewport, which the
// restore step must put back just as faithfully as a real one.
struct SavedView {
    std::optional<render::Viewport> viewport;
};

// Exchanges the view's output and its two output pipelines with the screenshot's.
void swap_outputs(engine::World& w, engine::Entity view, ScreenshotResources& r) {
    // None of the three pointers is checked, so the view must have all of these components; the
    // query in render_screenshot selects on them. Swapping is its own inverse: a second call with
    // the same resources puts the view back. Between the two calls the ScreenshotResources hold
    // the view's regular output and pipelines, so they must not be removed before the second call.
    auto* target = w.get<render::ViewTarget>(view);
    std::swap(target->out_view, r.output_view);
    auto* output = w.get<VitrelOutputTexturePipelineId>(view);
    std::swap(output->id, r.output_pipeline);
    auto* dark = w.get<VitrelDarkModePipelineId>(view);
    std::swap(dark->into_output, r.dark_mode_pipeline);
}

// Maps the whole transfer buffer after the last submission and copies it out.
std::vector<std::byte> read_back(const gpu::Device& device, const gpu::Buffer& buffer) {
    // The outer optional tells "callback not run yet" from "mapping failed". It lives behind a
    // shared_ptr because the callback keeps its own reference and so never writes to a dead stack
    // frame.
    auto mapped = std::make_shared<std::optional<std::expected<void, gpu::GpuError>>>();
    buffer.map_async(0, buffer.size(), [mapped](std::expected<void, gpu::GpuError> result) { *mapped = std::move(result); });
    // Blocks until the submitted copy is done and the map callback has run, which is why the
    // result can be read on the next line.
    device.poll(gpu::Device::PollMode::Wait);
    QX_ASSERT(mapped->has_value(), "the screenshot's transfer buffer was not mapped by the wait");
    if (!**mapped) QX_PANIC("Mapping the screenshot's transfer buffer failed: {}", (*mapped)->error().message);
    const auto range = buffer.mapped_range(0, buffer.size());
    // The copy has to come before unmap, which ends the validity of the mapped range. Unmapping in
    // turn lets the next tile use the same buffer as a copy destination.
    std::vector<std::byte> bytes(range.begin(), range.end());
    buffer.unmap();
    return bytes;
}

// Overwrites just the matrix at the view's byte offset and leaves the rest of its entry as
// prepared. This relies on the view-projection matrix sitting at the very start of that entry.
void write_view_proj(const gpu::Queue& queue, const VitrelViewsGpuBuffer& views, std::uint32_t offset,
                     const render::Mat4& m) {
    queue.write_buffer(*views.buffer, offset, std::as_bytes(std::span(m)));
}

struct ViewJob {
    engine::Entity entity;
    ScreenshotCallback callback;
};

// Takes ownership of the tiles and the callback, since the job may still be running after
// render_screenshot has returned. With a pool the callback runs on one of its tasks and nobody
// waits for it; without one, the stitching and the callback run right here on the calling thread.
void spawn_assembly(std::vector<ScreenshotTile> tiles, ScreenshotCallback callback, std::uint32_t width,
                    std::uint32_t height, std::uint32_t tile_width) {
    auto job = [tiles = std::move(tiles), callback = std::move(callback), width, height, tile_width]() mutable {
        auto image = assemble_screenshot_image(tiles, width, height, tile_width);
        // Frees the tiles' pixel data before the callback runs, so that a slow callback does not
        // keep both the tiles and the finished image in memory.
        tiles.clear();
        callback(std::move(image));
    };
    if (auto* pool = engine::AsyncComputeTaskPool::try_get()) {
        pool->spawn_with_priority(ASSEMBLY_PRIORITY, std::move(job)).detach();
    } else {
        job();
    }
}

}  // namespace

// Scale factors that fit the whole base frame into the image without distortion. One axis keeps
// factor 1, the other shrinks and so shows more of the scene than the base did. With base 2 and
// image 1 the result is {1, 0.5}: the full width stays visible, and the base's height fills half
// of the image's.
std::pair<float, float> screenshot_aspect_factors(float base, float image) {
    if (base > image) return {1.0F, image / base};
    return {base / image, 1.0F};
}

// Builds a column-major clip-space matrix that enlarges the tile's part of the image to fill the
// whole target. The offsets sit in the fourth column and are thus multiplied by w, so they hold
// under perspective too. For a 200 px wide image in 100 px tiles, sx is 2; ex is 1 at x = 0,
// mapping -1..0 to -1..1, and -1 at x = 100, mapping 0..1 to -1..1.
render::Mat4 screenshot_tile_matrix(std::uint32_t x, std::uint32_t y, std::uint32_t tile_width,
                                    std::uint32_t tile_height, std::uint32_t width, std::uint32_t height, float kx,
                                    float ky) {
    const float sx = float(width) / float(tile_width);
    const float sy = float(height) / float(tile_height);
    const float ex = sx * (1.0F - 2.0F * float(x) / float(width)) - 1.0F;
    // Pixel rows count downwards while clip-space y points up, so the offset is taken from the
    // tile's bottom edge, y + tile_height. The sum is formed in 64 bits because it can exceed the
    // 32-bit range for a tile at the bottom edge.
    const float ey = sy * (2.0F * float(std::uint64_t{y} + tile_height) / float(height) - 1.0F) - 1.0F;
    return {sx * kx, 0, 0, 0, 0, sy * ky, 0, 0, 0, 0, 1, 0, ex, ey, 0, 1};
}

// Copies the tiles into one tightly packed image with three bytes per pixel, dropping the fourth
// byte of each source texel. Pixels that no tile covers stay zero. A zero width or height still
// allocates at least one pixel, though the returned image reports the size as given.
ScreenshotImage assemble_screenshot_image(const std::vector<ScreenshotTile>& tiles, std::uint32_t width,
                                          std::uint32_t height, std::uint32_t tile_width) {
    const std::uint64_t pitch = row_pitch(tile_width);
    auto bytes = utils::SharedArray<std::uint8_t>::zeroed(std::uint64_t{std::max(width, 1u)} * std::max(height, 1u) * 3);
    auto out = bytes.writable();
    for (const auto& tile : tiles) {
        if (tile.width == 0 || tile.height == 0) continue;
        // The last row needs just its visible texels, not a full pitch, so the bound is (height -
        // 1) pitches plus one row of pixels.
        QX_ASSERT(std::uint64_t{tile.height - 1} * pitch + std::uint64_t{tile.width} * SCREENSHOT_TEXEL_BYTES <=
                      tile.bytes.size(),
                  "a screenshot tile's rows reach beyond its bytes");
        QX_ASSERT(std::uint64_t{tile.x} + tile.width <= width && std::uint64_t{tile.y} + tile.height <= height,
                  "a screenshot tile reaches beyond the image");
        for (std::uint64_t row = 0; row < tile.height; ++row) {
            // Source rows are row_pitch(tile_width) apart, based on the full tile width even where
            // the tile was cropped at the image's right edge; destination rows are exactly width
            // pixels apart.
            const std::byte* s = tile.bytes.data() + row * pitch;
            std::uint8_t* d = out.data() + ((std::uint64_t{tile.y} + row) * width + tile.x) * 3;
            for (std::uint64_t px = 0; px < tile.width; ++px, s += SCREENSHOT_TEXEL_BYTES, d += 3) {
                std::memcpy(d, s, 3);
            }
        }
    }
    return {std::move(bytes), width, height};
}

// Runs in phases: wait for pipelines and swap outputs, render and read back tile by tile, then
// restore. The swaps change components that the regular frame also uses, so each view in ready
// must reach the restore loop; skipping a view in the tile loop is fine, leaving the function
// there is not.
void render_screenshot(engine::World& w) {
    if (!w.contains_resource<HasScreenshots>()) return;
    // Removed at once, so the work is done one time per preparation, whichever way the function
    // ends.
    w.remove_resource<HasScreenshots>();
    // Checked before anything is swapped, so that an early end leaves every view as prepared.
    const auto& views_buffer = w.resource<VitrelViewsGpuBuffer>();
    if (!views_buffer.buffer) {
        log::logger(SCREENSHOT_LOG_TARGET)->error("Could not take a screenshot because there is no GPU view buffer");
        return;
    }
    const auto& cache = *w.resource<render::RenderPipelineCache>().cache;

    // Preparation: the pipelines of the screenshot's final passes, then the swaps.
    std::unordered_map<std::uint64_t, SavedView> saved;
    std::vector<engine::Entity> visited;
    // Entities are collected first and changed afterwards, so that the loop below can get mutable
    // components without a running query.
    for (auto [entity, camera, target, output, dark, resources] :
         engine::Query<engine::Entity, const render::ExtractedCamera&, const render::ViewTarget&,
                       const VitrelOutputTexturePipelineId&, const VitrelDarkModePipelineId&,
                       const ScreenshotResources&>(w)) {
        visited.push_back(entity);
    }
    std::vector<engine::Entity> ready;
    for (const engine::Entity entity : visited) {
        auto& resources = *w.get<ScreenshotResources>(entity);
        // Preparation merely queued these pipelines. Waiting here ensures that the tile passes do
        // not run while one of them is still compiling.
        auto waited = cache.block_on_render_pipeline(resources.output_pipeline);
        if (waited) waited = cache.block_on_render_pipeline(resources.dark_mode_pipeline);
        if (!waited) {
            log::logger(SCREENSHOT_LOG_TARGET)
                ->error("Screenshot not taken: its final pass pipeline failed: {}", waited.error().message);
            // Takes the callback out and destroys it uncalled. The view was not swapped yet, so it
            // stays out of ready, but it remains in visited and loses its resources at the end.
            if (const auto* request = w.get<ScreenshotRequest>(entity); request && request->callback) {
                request->callback->take();
            }
            continue;
        }
        auto* camera = w.get<render::ExtractedCamera>(entity);
        // Clears the viewport so that the graph is not confined to a part of the target: a tile
        // covers the whole output texture.
        saved[render::entity_bits(entity)] = {std::exchange(camera->viewport, std::nullopt)};
        swap_outputs(w, entity, resources);
        ready.push_back(entity);
    }

    {
        auto& graph = w.resource_mut<render::RenderGraph>();
        auto* sub = graph.sub_graph_mut(render::render_label<VitrelRenderGraph>());
        QX_ASSERT(sub != nullptr, "the render graph has no VitrelRenderGraph");
        // Comes after the swaps and before the first tile, as the sub-graph is handed to run_graph
        // as const further down.
        sub->update(w);
    }

    const auto device = w.resource<render::RenderDevice>().device;
    const auto queue = w.resource<render::RenderQueue>().queue;
    for (const engine::Entity entity : ready) {
        const auto* request = w.get<ScreenshotRequest>(entity);
        const auto* resources = w.get<ScreenshotResources>(entity);
        const auto* target = w.get<render::ViewTarget>(entity);
        const auto* depth = w.get<render::ViewDepthTexture>(entity);
        const auto* offset = w.get<VitrelViewGpuBufferOffset>(entity);
        const auto* camera = w.get<render::ExtractedCamera>(entity);
        const auto* view = w.get<render::ExtractedView>(entity);
        if (!request || !resources || !target || !depth || !offset || !camera || !view) continue;
        if (!(camera->render_graph == render::render_label<VitrelRenderGraph>())) continue;
        // Taken last, after the checks that can skip the view, and it leaves the slot empty. An
        // empty slot means that nobody waits for the image, so no tile is rendered.
        auto callback = request->callback ? request->callback->take() : std::nullopt;
        if (!callback) continue;
        const auto* sub = w.resource<render::RenderGraph>().sub_graph(render::render_label<VitrelRenderGraph>());
        QX_ASSERT(sub != nullptr, "the render graph has no VitrelRenderGraph");

        const render::Mat4 own = view->view_projection();
        const render::Mat4 base = request->projection ? request->projection->view_proj : own;
        const float aspect = request->projection
                                 ? request->projection->aspect_ratio
                                 : float(view->viewport.width) / float(view->viewport.height);
        const auto size = resources->output_texture.size();
        const std::uint32_t tw = size.width, th = size.height, width = request->width, height = request->height;
        const auto [kx, ky] = screenshot_aspect_factors(aspect, float(width) / float(height));
        const std::uint64_t pitch = row_pitch(tw);
        std::vector<ScreenshotTile> tiles;
        // The counters are 64 bits wide so that adding a tile size near the 32-bit maximum cannot
        // wrap around and loop forever.
        for (std::uint64_t y = 0; y < height; y += th) {
            for (std::uint64_t x = 0; x < width; x += tw) {
                const auto tile = render::mat4_mul(
                    screenshot_tile_matrix(std::uint32_t(x), std::uint32_t(y), tw, th, width, height, kx, ky), base);
                // A queue write takes effect before the next submission. Since each tile is
                // submitted and awaited on its own, it sees its own matrix; batching several tiles
                // into one submission would render them all with the last matrix.
                write_view_proj(queue, views_buffer, offset->offset, tile);
                render::RenderContext context(device);
                if (auto ran = render::RenderGraphRunner::run_graph(*sub, entity, context, w); !ran) {
                    QX_PANIC("Error running screenshot render graph: {}", ran.error().message);
                }
                context.command_encoder().copy_texture_to_buffer(
                    {.texture = resources->output_texture, .mip_level = 0, .origin = {}},
                    {.buffer = resources->transfer_buffer,
                     .layout = {.offset = 0,
                                .bytes_per_row = th == 1 ? std::nullopt : std::optional<std::uint32_t>(pitch),
                                .rows_per_image = std::nullopt}},
                    {tw, th, 1});
                queue.submit(context.finish());
                // read_back waits for the GPU, so the next tile can reuse the transfer buffer.
                // Edge tiles are rendered at full size and cropped here: a 250 px wide image in
                // 100 px tiles gets a last tile at x = 200 with width 50.
                tiles.push_back({read_back(device, resources->transfer_buffer), std::uint32_t(x), std::uint32_t(y),
                                 std::uint32_t(std::min<std::uint64_t>(tw, width - x)),
                                 std::uint32_t(std::min<std::uint64_t>(th, height - y))});
                // Sets both first-use flags again, so that the next tile, and after the last tile
                // the regular frame, does not start from attachments marked as already used.
                target->main_first_use->store(true);
                depth->first_use->store(true);
            }
        }
        // Puts the view's own matrix back for the regular frame, which is rendered from the same
        // buffer entry later.
        write_view_proj(queue, views_buffer, offset->offset, own);
        spawn_assembly(std::move(tiles), std::move(*callback), width, height, tw);
    }

    // Restore every swapped view, then let every visited view's screenshot objects go.
    for (const engine::Entity entity : ready) {
        const auto it = saved.find(render::entity_bits(entity));
        QX_ASSERT(it != saved.end(), "a screenshot view lost its saved viewport");
        w.get<render::ExtractedCamera>(entity)->viewport = it->second.viewport;
        swap_outputs(w, entity, *w.get<ScreenshotResources>(entity));
    }
    for (const engine::Entity entity : visited) w.remove<ScreenshotResources>(entity);
}

}  // namespace qx::core::passes
