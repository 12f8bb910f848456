#pragma once
// The transparency side buffers: one storage buffer per nesting level of transparency groups,
// holding one 8-byte record per sample of every pixel (side_buffer.glsl: premultiplied colour as
// four unorm8, then group alpha, group shape and coverage). Level 0 holds the view's own content,
// a group opened with d groups open composites into level d + 1.
//
// All views share one set, sized for the largest width, height and sample count of the frame.
// No buffer exceeds the device's limit (the smaller of the largest storage binding and the
// largest buffer, lowered by VitrelSideBufferLimit when present): a view taller than fits runs
// the transparency stage in horizontal bands of `rows_per_band` rows. The level buffers are band
// sized and reused band after band; each band has its own shape uniform
// {width, band rows, samples, 8, first row} and so its own bind groups. When not even one row
// fits, there are no buffers and the stage is skipped (one warning).
//
// The placeholder bound where a group has no initial backdrop is one zero record; the shaders
// clamp their reads of it to its length, so every read of it gives transparent black.

#include "qx_engine/world.hpp"
#include "qx_gpu/device.hpp"

#include <cstdint>
#include <optional>
#include <vector>

namespace qx::core::passes::transparency {

inline constexpr std::uint64_t SIDE_BUFFER_RECORD_BYTES = 8;
inline constexpr std::uint32_t SIDE_BUFFER_CHANNELS = 8;
inline constexpr const char* TRANSPARENCY_LOG_TARGET = "qx_core::passes::transparency";

// The shape uniform as the shaders read it (std140, padded to 32 bytes).
struct BufferShape {
    std::uint32_t width = 0, height = 0, samples = 0, channels = SIDE_BUFFER_CHANNELS;
    std::uint32_t first_row = 0, pad0 = 0, pad1 = 0, pad2 = 0;
};
static_assert(sizeof(BufferShape) == 32);

// Both worlds: binding 0 the shape uniform, binding 1 a read-write level buffer (fragment).
struct VitrelTransparentSideBufferLayout {
    gpu::BindGroupLayout layout;
};
// Both worlds: binding 0 a multisampled float texture (fragment), as the view-target layout.
struct VitrelTransparentViewTargetLayout {
    gpu::BindGroupLayout layout;
};

// Render world, optional: a lower bound on the bytes of one side buffer than the device's.
struct VitrelSideBufferLimit {
    std::uint64_t bytes = 0;
};

struct SideBufferBand {
    std::uint32_t first_row = 0, rows = 0;
    gpu::Buffer shape;
    std::vector<gpu::BindGroup> levels;  // index = level
    gpu::BindGroup dummy;
};

struct VitrelTransparentSideBuffers {
    std::vector<gpu::Buffer> levels;  // band sized
    std::optional<gpu::Buffer> dummy;
    std::vector<SideBufferBand> bands;  // top to bottom
    std::uint32_t width = 0, height = 0, samples = 4, rows_per_band = 0;
    std::uint64_t limit = 0;  // the limit the buffers were made under
    bool warned_too_wide = false;

    [[nodiscard]] std::size_t level_count() const { return levels.size(); }
};

// Rows of one band: as many as fit in `limit` bytes, at most `height`; 0 when no row fits.
std::uint32_t side_buffer_rows_per_band(std::uint32_t width, std::uint32_t height, std::uint32_t samples,
                                        std::uint64_t limit);

// The limit of one side buffer on `device`, lowered by the world's VitrelSideBufferLimit.
std::uint64_t side_buffer_limit(const engine::World& render_world, const gpu::Device& device);

// Makes the buffers fit (width, height, samples) and `level_count` levels: releases everything for
// 0 levels or an empty size; recreates all when the size, sample count or limit changed; else
// adds or drops levels.
void maintain_side_buffers(VitrelTransparentSideBuffers& buffers, const gpu::Device& device,
                           const gpu::BindGroupLayout& layout, std::uint32_t width, std::uint32_t height,
                           std::uint32_t samples, std::size_t level_count, std::uint64_t limit);

// Creates the two layouts (side buffer, then view target).
std::pair<VitrelTransparentSideBufferLayout, VitrelTransparentViewTargetLayout> create_side_buffer_layouts(
    const gpu::Device& device);

}  // namespace qx::core::passes::transparency
