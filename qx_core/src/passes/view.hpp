#pragma once
// Per-view GPU inputs of the passes, made each frame in the render world's prepare steps:
//   - one uniform buffer for all views, a slot of view_uniform_stride(alignment) bytes per view
//     holding its 64-byte view_proj; the buffer grows to n × stride and never shrinks;
//     VitrelViewGpuBufferOffset is the view's slot (the dynamic offset of `view` and
//     `view_and_depth`);
//   - VitrelViewBindGroups: view uniform, current main texture, other main texture, uniform with
//     depth; cached by the ids of (buffer, main view, other view, depth view) and dropped in the
//     first frame no view uses them; a one-sample view cannot be bound by the view-target layout
//     and gets none (one warning for the program's life), so nothing is drawn for it;
//   - the view's depth texture (depth32float, the view's samples, from the texture cache; views of
//     one render target share the first one's texture), cleared by the first pass that attaches
//     it.
// The three layouts live in both worlds (one object each); every pipeline of the passes and of
// the materials is built on them.

#include "qx_engine/world.hpp"
#include "qx_gpu/device.hpp"

#include <cstdint>
#include <functional>
#include <optional>
#include <unordered_map>

namespace qx::core::passes {

struct VitrelViewLayout {
    gpu::BindGroupLayout layout;  // binding 0: uniform, dynamic offset, 64 bytes (vertex)
};
struct VitrelViewTargetLayout {
    gpu::BindGroupLayout layout;  // binding 0: multisampled float texture (fragment)
};
struct VitrelViewAndDepthLayout {
    gpu::BindGroupLayout layout;  // binding 0 uniform as above, binding 1 multisampled depth as float
};

struct VitrelViewsGpuBuffer {
    std::optional<gpu::Buffer> buffer;
    std::uint64_t size = 0;
};

struct VitrelViewGpuBufferOffset {
    std::uint32_t offset = 0;
};

struct VitrelViewBindGroups {
    gpu::BindGroup view;
    gpu::BindGroup view_target;
    gpu::BindGroup view_target_other;
    gpu::BindGroup view_and_depth;
};

struct ViewBindGroupsKey {
    std::uint64_t buffer = 0, main = 0, other = 0, depth = 0;
    friend bool operator==(const ViewBindGroupsKey&, const ViewBindGroupsKey&) = default;
};
struct ViewBindGroupsKeyHash {
    std::size_t operator()(const ViewBindGroupsKey& k) const {
        std::size_t h = 0;
        for (const auto word : {k.buffer, k.main, k.other, k.depth}) h = h * 1'000'003u ^ std::hash<std::uint64_t>{}(word);
        return h;
    }
};

struct VitrelViewBindGroupsCache {
    struct Entry {
        VitrelViewBindGroups groups;
        bool used = false;
    };
    std::unordered_map<ViewBindGroupsKey, Entry, ViewBindGroupsKeyHash> entries;
    bool warned_single_sample = false;
};

// Bytes between two views' slots: 64 rounded up to the device's uniform offset alignment (a power
// of two).
std::uint32_t view_uniform_stride(std::uint32_t min_uniform_offset_alignment);

// The three layouts, created in the order view, view target, view and depth.
struct ViewLayouts {
    VitrelViewLayout view;
    VitrelViewTargetLayout target;
    VitrelViewAndDepthLayout view_and_depth;
};
ViewLayouts create_view_layouts(const gpu::Device& device);

// Render world systems.
void prepare_vitrel_views_gpu_buffer(engine::World& render_world);  // RenderSet::PrepareResources
void prepare_vitrel_depth_textures(engine::World& render_world);    // RenderSet::PrepareResources
void prepare_vitrel_view_bind_groups(engine::World& render_world);  // RenderSet::PrepareBindGroups

inline constexpr const char* VIEW_LOG_TARGET = "qx_core::passes::view";
inline constexpr const char* VIEW_DEPTH_TEXTURE_LABEL = "VitrelViewDepthTexture";

}  // namespace qx::core::passes
