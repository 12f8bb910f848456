// Screenshot requests: their admission, extraction and the GPU objects each one needs.

#include "gpu_assets/render_plugins.hpp"
#include "log/log_facility.hpp"
#include "passes/final_passes.hpp"
#include "passes/screenshot/screenshot.hpp"
#include "qx_engine/app.hpp"
#include "qx_engine/query.hpp"
#include "qx_render/extract.hpp"
#include "qx_render/render_app.hpp"
#include "qx_render/render_plugin.hpp"
#include "qx_render/render_resources.hpp"

#include <fmt/format.h>

#include <algorithm>

namespace qx::core::passes {

namespace {

// Drops the request's callback uncalled and says why.
void refuse(const ScreenshotRequest& request, std::string_view why) {
    // The width and height are not logged by themselves, so the reason has to carry the sizes a
    // reader needs.
    log::logger(SCREENSHOT_LOG_TARGET)->error("Screenshot refused: {}", why);
    if (request.callback) request.callback->take();
}

}  // namespace

// Moves the callback out under the lock and leaves the slot empty, so two racing callers cannot
// both get it; the later one receives nullopt.
std::optional<ScreenshotCallback> ScreenshotCallbackSlot::take() {
    std::scoped_lock guard(lock_);
    return std::exchange(callback_, std::nullopt);
}

// Queues at most one request per camera, keyed by the entity's bits, until the next extraction
// picks it up. The lock is held for the whole call because extraction works on the same map.
void request_screenshot(engine::World& main_world, engine::Entity camera, ScreenshotRequest request) {
    auto& requests = main_world.init_resource<ScreenshotRequests>();
    std::scoped_lock guard(requests.lock);
    // The request is passed as a copy, not moved, because it is still needed below when the key
    // already exists.
    auto [it, added] = requests.pending.try_emplace(render::entity_bits(camera), camera, request);
    if (!added) {
        // Logs before the assignment below, while the entry still holds the replaced request's
        // size.
        log::logger(SCREENSHOT_LOG_TARGET)
            ->warn("A pending screenshot of {} × {} px was replaced by a new request before it was taken",
                   it->second.second.width, it->second.second.height);
        it->second.second = std::move(request);
    }
}

// Decides whether a screenshot fits the tile and memory limits before any GPU object is made for
// it. The tile size is that of the camera's target. A zero width or height in the request gives
// zero tiles and is admitted, whereas a zero tile size is refused, as it would divide by zero
// below.
std::expected<ScreenshotAdmission, std::string> check_screenshot_size(std::uint32_t width, std::uint32_t height,
                                                                      std::uint32_t tile_width,
                                                                      std::uint32_t tile_height) {
    if (tile_width == 0 || tile_height == 0) {
        return std::unexpected(fmt::format("the camera's target of {} × {} px has no area to render {} × {} px tiles in",
                                           tile_width, tile_height, width, height));
    }
    ScreenshotAdmission admission;
    // Rounds up, so a partly filled edge tile counts in full: 250 px in 100 px tiles gives (250 +
    // 99) / 100 = 3 columns. The sum is 64-bit because width + tile_width can exceed 32 bits.
    const std::uint64_t columns = (std::uint64_t{width} + tile_width - 1) / tile_width;
    const std::uint64_t rows = (std::uint64_t{height} + tile_height - 1) / tile_height;
    admission.tiles = columns * rows;  // each factor is below 2^32
    if (admission.tiles > SCREENSHOT_TILE_LIMIT) {
        return std::unexpected(fmt::format("a screenshot of {} × {} px needs {} tiles of {} × {} px, more than the "
                                           "limit of {} tiles",
                                           width, height, admission.tiles, tile_width, tile_height,
                                           SCREENSHOT_TILE_LIMIT));
    }
    using Wide = unsigned __int128;
    // Two 32-bit sizes times three can exceed 64 bits, and a wrapped value could slip under the
    // budget, hence the 128-bit type. The formula mirrors the allocation in
    // assemble_screenshot_image, including its minimum of one pixel, and has to change together
    // with it.
    const Wide image = Wide{std::max(width, 1u)} * std::max(height, 1u) * 3;
    // Counts full tiles with their row padding, because read_back copies the whole transfer buffer
    // even for cropped edge tiles. Tiles and image are added up since all tiles are still held
    // while the image is filled. A peak equal to the budget is accepted.
    const Wide tiles = Wide{admission.tiles} * row_pitch(tile_width) * tile_height;
    const Wide peak = image + tiles;
    if (peak > SCREENSHOT_BYTE_BUDGET) {
        const double mib = double(peak) / (1024.0 * 1024.0);
        return std::unexpected(fmt::format("a screenshot of {} × {} px needs {:.0f} MiB, more than the limit of {} MiB",
                                           width, height, mib, SCREENSHOT_BYTE_BUDGET >> 20));
    }
    admission.peak_bytes = std::uint64_t(peak);
    return admission;
}

// Moves pending requests from the main world to the cameras' render entities. A request lasts for
// one extraction: a camera with nothing pending gets its earlier request removed, so that the same
// screenshot is not prepared again in the next frame.
void extract_screenshot_requests(engine::World& render_world) {
    engine::World& main = *render_world.resource<render::MainWorld>().world;
    auto& links = render_world.init_resource<render::RenderEntities>();
    const auto* requests = main.get_resource<ScreenshotRequests>();
    if (requests == nullptr) return;
    std::scoped_lock guard(requests->lock);
    // Collects the changes while the query runs on the main world and applies them to the render
    // world afterwards. A nullopt entry means "remove".
    std::vector<std::pair<engine::Entity, std::optional<ScreenshotRequest>>> moves;
    for (auto [entity, camera] : engine::Query<engine::Entity, const render::Camera&>(main)) {
        const auto it = requests->pending.find(render::entity_bits(entity));
        if (it == requests->pending.end()) {
            moves.emplace_back(entity, std::nullopt);
        } else {
            moves.emplace_back(entity, std::move(it->second.second));
            requests->pending.erase(it);
        }
    }
    requests->pending.clear();  // requests of entities that are not cameras
    for (auto& [entity, request] : moves) {
        if (request) {
            // A camera with a request gets a render entity if it has none yet; the removal below
            // spawns nothing and skips entities that are gone.
            render_world.insert(links.get_or_spawn(render_world, entity), std::move(*request));
        } else if (const auto target = links.get(entity); target && render_world.is_alive(*target)) {
            render_world.remove<ScreenshotRequest>(*target);
        }
    }
}

// Checks each request and creates the GPU objects it needs. Refused requests lose their callback
// and get no resources, so render_screenshot does not see them.
void prepare_screenshot_buffers(engine::World& w) {
    const auto& device = w.resource<render::RenderDevice>().device;
    auto& cache = *w.resource<render::RenderPipelineCache>().cache;
    std::vector<std::pair<engine::Entity, ScreenshotResources>> made;
    for (auto [entity, request] : engine::Query<engine::Entity, const ScreenshotRequest&>(w)) {
        const auto* camera = w.get<render::ExtractedCamera>(entity);
        // A missing camera or unknown target size becomes 0 × 0, which check_screenshot_size
        // refuses, so no separate error path is needed.
        const auto size = camera && camera->physical_target_size ? *camera->physical_target_size
                                                                 : std::array<std::uint32_t, 2>{0, 0};
        const auto [tw, th] = size;
        if (const auto admitted = check_screenshot_size(request.width, request.height, tw, th); !admitted) {
            refuse(request, admitted.error());
            continue;
        }
        ScreenshotResources r;
        // Holds a single tile, not the whole image, because render_screenshot reads it back before
        // rendering the next. Its size must agree with the row pitch used in the copy.
        r.transfer_buffer = device.create_buffer({.label = "VitrelScreenshotTransferBuffer",
                                                  .size = row_pitch(tw) * th,
                                                  .usage = gpu::BufferUsage::MapRead | gpu::BufferUsage::CopyDst});
        // Has the size of the camera's target so that it can stand in for the view's regular
        // output. It is rendered to and then copied from, hence the two usages.
        r.output_texture = device.create_texture({.label = "VitrelScreenshotOutputTexture",
                                                  .size = {tw, th, 1},
                                                  .format = gpu::TextureFormat::Rgba8Unorm,
                                                  .usage = gpu::TextureUsage::CopySrc |
                                                           gpu::TextureUsage::RenderAttachment});
        r.output_view = r.output_texture.create_view();
        const auto& output = w.resource<VitrelOutputTexturePipeline>();
        // The lambda runs on a cache miss and queues the pipeline without waiting for it;
        // render_screenshot blocks on the id later.
        r.output_pipeline = w.resource_mut<OutputTexturePipelines>().specialize(
            gpu::TextureFormat::Rgba8Unorm,
            [&](gpu::TextureFormat f) { return cache.queue_render_pipeline(output.specialize(f)); });
        const auto& dark = w.resource<VitrelDarkModePipeline>();
        r.dark_mode_pipeline = w.resource_mut<DarkModePipelines>().specialize(
            DarkModeKey{gpu::TextureFormat::Rgba8Unorm, 1},
            [&](DarkModeKey k) { return cache.queue_render_pipeline(dark.specialize(k)); });
        made.emplace_back(entity, std::move(r));
    }
    if (made.empty()) return;
    // Inserted after the query loop, since adding components while iterating could disturb the
    // iteration.
    for (auto& [entity, resources] : made) w.insert(entity, std::move(resources));
    // Set when at least one request was admitted; without it render_screenshot returns at once.
    w.insert_resource(HasScreenshots{});
}

}  // namespace qx::core::passes

namespace qx::core::gpu_assets {

// Wires the stages in the order the data needs: extraction, preparation, then rendering. Running
// before render_system matters because render_screenshot borrows the views' outputs and must have
// given them back before the regular frame is drawn.
void VitrelScreenshotPlugin::build(engine::App& app) {
    app.init_resource<passes::ScreenshotRequests>();
    auto& render = render::render_app(app);
    render.add_systems(render::ExtractSchedule{}, passes::extract_screenshot_requests);
    render.add_systems(render::RenderSet::PrepareResources{}, passes::prepare_screenshot_buffers);
    render.add_systems(render::RenderSet::Render{},
                       engine::SystemConfigs(passes::render_screenshot).before(render::render_system));
}

}  // namespace qx::core::gpu_assets
