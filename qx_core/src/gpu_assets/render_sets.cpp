/*
 * Derives the program's size limits from what the device reports, then lowers them to optional
 * caps.
 */
#include "gpu_assets/render_sets.hpp"

#include <algorithm>

namespace qx::core::gpu_assets {
namespace {
constexpr std::uint64_t MIB = 1024 * 1024;
}

SizeLimits size_limits_for(const gpu::Limits& limits) {
    const std::uint64_t buffer = limits.max_buffer_size;
    // A binding cannot be larger than its buffer, so the smaller of the two limits counts: 128 MiB
    // bindings on 256 MiB buffers give 128 MiB.
    const std::uint64_t storage =
        std::min<std::uint64_t>(limits.max_storage_buffer_binding_size, std::min<std::uint64_t>(buffer, UINT32_MAX));
    // The clamp runs in 64 bits before the narrowing cast. A 4 GiB buffer limit cast first would
    // become 0; here it becomes 1 GiB.
    return {
        .texture_size = std::clamp<std::uint32_t>(limits.max_texture_dimension_2d, 1024, 16384),
        .mesh_buffer_size = static_cast<std::uint32_t>(std::clamp<std::uint64_t>(buffer, 16 * MIB, 1024 * MIB)),
        .storage_buffer_size = static_cast<std::uint32_t>(std::clamp<std::uint64_t>(storage, 16 * MIB, 256 * MIB)),
    };
}

SizeLimits capped(SizeLimits limits, const SizeLimitCaps& caps) {
    const auto lower = [](std::uint32_t& value, std::optional<std::uint32_t> cap) {
        if (cap) value = std::min(value, *cap);
    };
    lower(limits.texture_size, caps.texture_size);
    lower(limits.mesh_buffer_size, caps.mesh_buffer_size);
    lower(limits.storage_buffer_size, caps.storage_buffer_size);
    return limits;
}

}  // namespace qx::core::gpu_assets
