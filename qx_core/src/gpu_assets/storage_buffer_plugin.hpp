#pragma once
// Storage buffers on the GPU: VitrelStorageBufferPlugin registers the VitrelStorageBuffer store,
// extracts changed buffers every frame and uploads each on a task into a STORAGE | COPY_DST
// buffer kept in RenderVitrelStorageBuffers until the asset becomes unused. A buffer of n words
// is 4n bytes rounded up to StorageBufferAlignment; the bytes past 4n are never written. An asset
// without words is never uploaded (a resident buffer modified to no words stays as it was).

#include "gpu_assets/asset_uploads.hpp"
#include "gpu_assets/storage_buffer.hpp"
#include "qx_engine/plugin.hpp"
#include "qx_gpu/handles.hpp"

#include <cstdint>

namespace qx::core::gpu_assets {

struct RenderVitrelStorageBuffers : RenderAssetMap<gpu::Buffer> {};

using ChangedVitrelStorageBuffers = ChangedAssets<VitrelStorageBuffer>;
using PrepareVitrelStorageBufferTasks = PendingUploads<VitrelStorageBuffer, gpu::Buffer>;

inline constexpr const char* STORAGE_BUFFER_LABEL = "VitrelStorageBuffer";

// Render-world resource: max(4, the device's minStorageBufferOffsetAlignment), taken from the
// device by the first preparation unless already present.
struct StorageBufferAlignment {
    std::uint32_t bytes = 4;
};

// 4 × words rounded up to a multiple of max(4, alignment).
std::uint64_t storage_buffer_size(std::uint64_t words, std::uint32_t alignment);

void extract_vitrel_storage_buffers(engine::World& render_world);
void prepare_vitrel_storage_buffers(engine::World& world);

struct VitrelStorageBufferPlugin final : engine::Plugin {
    void build(engine::App& app) override;
};

}  // namespace qx::core::gpu_assets
