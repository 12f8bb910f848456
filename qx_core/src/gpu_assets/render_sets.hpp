#pragma once
// The program's six render system sets and the three size limits taken from the GPU device.
//
// The sets order the render world's systems among the framework's steps: the four prepare sets
// lie in RenderSet::PrepareAssets (unordered among themselves), Enqueue in RenderSet::Queue, and
// PostRender in RenderSet::Render after the render system. Plugins that add systems order their
// own systems further (materials after PrepareImages, rends after PrepareMaterials and
// PrepareMeshes).
//
// The limits are main-world resources that exist once the render plugin has finished; the page
// jobs copy them when a load starts and keep every texture side, mesh and mask buffer within them.

#include "qx_gpu/types.hpp"

#include <cstdint>
#include <optional>

namespace qx::core::gpu_assets {

struct VitrelRenderSet {
    struct PrepareImages {};
    struct PrepareMaterials {};
    struct PrepareMeshes {};
    struct PrepareStorageBuffers {};
    struct Enqueue {};
    struct PostRender {};
};

struct MaxTextureSize {  // texels: the largest side of any texture the program creates
    std::uint32_t value = 0;
};
struct MaxMeshBufferSize {  // bytes: vertex plus index bytes of one page mesh
    std::uint32_t value = 0;
};
struct MaxStorageBufferSize {  // bytes: one mask buffer
    std::uint32_t value = 0;
};

struct SizeLimits {
    std::uint32_t texture_size = 0;
    std::uint32_t mesh_buffer_size = 0;
    std::uint32_t storage_buffer_size = 0;
    friend bool operator==(const SizeLimits&, const SizeLimits&) = default;
};

// Each device limit clamped into a fixed range; the lower bounds win over a smaller device limit.
//   texture side          1024 .. 16384
//   mesh buffer           16 MiB .. 1 GiB       (maxBufferSize)
//   storage buffer        16 MiB .. 256 MiB     (min(maxStorageBufferBindingSize, maxBufferSize))
SizeLimits size_limits_for(const gpu::Limits& limits);

// Main-world resource read when the render plugin finishes: each value present lowers its limit
// (never raises it), so that tests reach full budgets and splits with small data.
struct SizeLimitCaps {
    std::optional<std::uint32_t> texture_size;
    std::optional<std::uint32_t> mesh_buffer_size;
    std::optional<std::uint32_t> storage_buffer_size;
};
SizeLimits capped(SizeLimits limits, const SizeLimitCaps& caps);

}  // namespace qx::core::gpu_assets
