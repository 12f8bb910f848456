/*
 * Carries arrays of words from main-world assets to GPU buffers. The extract system collects
 * changed assets into the render world; the prepare system then gives the shared upload helper a
 * callback that starts one StorageBufferUpload per asset it is called for. That upload creates its
 * buffer, writes it within the frame budget and returns it when the write is complete.
 */
#include "gpu_assets/storage_buffer_plugin.hpp"

#include "gpu_assets/buffer_utils.hpp"
#include "gpu_assets/render_sets.hpp"
#include "qx_engine/app.hpp"
#include "qx_gpu/device.hpp"
#include "qx_render/render_resources.hpp"

#include <algorithm>

namespace qx::core::gpu_assets {
namespace {

bool storage_buffer_is_empty(const VitrelStorageBuffer& buffer) { return buffer.words.empty(); }

// One upload's whole state, kept in members and not in locals because a run may stop at the budget
// and a later run must go on from there. An empty result from run means there is no finished
// buffer to collect.
struct StorageBufferUpload {
    using Result = gpu::Buffer;
    VitrelStorageBuffer words;
    gpu::Device device;
    gpu::Queue queue;
    std::uint32_t alignment = 4;
    gpu::BufferUsages extra_usages;
    std::optional<gpu::Buffer> buffer{};  // made on the first run
    BufferWrite write{};

    std::optional<Result> run(const VitrelGpuUploadRateLimiter& limiter, const std::weak_ptr<ResumableUpload>& self) {
        // A resumed run skips this block; making the buffer again would lose the bytes already
        // written.
        if (!buffer) {
            // This is a view, not a copy, so the words member has to stay alive until the write is
            // done.
            write.data = std::as_bytes(words.words.span());
            buffer = device.create_buffer({STORAGE_BUFFER_LABEL, storage_buffer_size(words.words.size(), alignment),
                                           gpu::BufferUsage::Storage | gpu::BufferUsage::CopyDst | extra_usages});
        }
        if (!write_buffer_rate_limited(write, *buffer, queue, limiter, self)) return std::nullopt;
        return std::move(buffer);
    }
};

}  // namespace

std::uint64_t storage_buffer_size(std::uint64_t words, std::uint32_t alignment) {
    // The floor of 4 also rules out a division by zero. With 10 words and alignment 256: 40 + 255
    // = 295, 295 / 256 = 1, so 256 bytes. No words give 0.
    const std::uint64_t a = std::max<std::uint32_t>(4, alignment);
    return (words * 4 + a - 1) / a * a;
}

void extract_vitrel_storage_buffers(engine::World& render_world) {
    extract_changed_assets<VitrelStorageBuffer, storage_buffer_is_empty>(render_world);
}

void prepare_vitrel_storage_buffers(engine::World& world) {
    const gpu::Device& device = world.resource<render::RenderDevice>().device;
    const gpu::Queue& queue = world.resource<render::RenderQueue>().queue;
    const auto& limiter = world.resource<VitrelGpuUploadRateLimiter>();
    // A value inserted beforehand is left as it is, so the alignment can be set without asking the
    // device.
    if (world.get_resource<StorageBufferAlignment>() == nullptr) {
        world.insert_resource(StorageBufferAlignment{std::max(4u, device.limits().min_storage_buffer_offset_alignment)});
    }
    const std::uint32_t alignment = world.resource<StorageBufferAlignment>().bytes;
    const gpu::BufferUsages extra = extra_upload_usages(world);
    auto& buffers = world.resource_mut<RenderVitrelStorageBuffers>();
    prepare_changed_assets<VitrelStorageBuffer>(
        world, buffers, "storage buffer",
        [&](engine::AssetId<VitrelStorageBuffer> id, VitrelStorageBuffer words, auto& pending) {
            // The upload stores its device and queue by value because it can still be running
            // after this system has returned and its references are gone.
            pending.start(id, StorageBufferUpload{std::move(words), device, queue, alignment, extra}, limiter);
        });
}

void VitrelStorageBufferPlugin::build(engine::App& app) {
    // The asset store belongs to the main app; the upload resources and both systems below go to
    // the render app.
    app.init_asset<VitrelStorageBuffer>();
    auto& render = render::render_app(app);
    render.with_world(
        [](engine::World& w) { init_upload_resources<VitrelStorageBuffer, RenderVitrelStorageBuffers>(w); });
    render.add_systems(render::ExtractSchedule{}, extract_vitrel_storage_buffers);
    render.add_systems(render::RenderSet::PrepareAssets{},
                       engine::system(prepare_vitrel_storage_buffers).in_set<VitrelRenderSet::PrepareStorageBuffers>());
}

}  // namespace qx::core::gpu_assets
