/*
 * Builds the per-view GPU inputs anew each frame: a matrix slot in one shared uniform buffer, a
 * depth texture, and four bind groups that tie these to the view's main textures. The buffer and
 * depth steps must run before prepare_vitrel_view_bind_groups, which reads the buffer from its
 * resource and the depth texture from the view entity. Each step gathers its results while a query
 * runs and inserts the components after the loop, so entities do not change under the iteration.
 * Bind groups live across frames in a cache that is marked and swept on each run.
 */
#include "passes/view.hpp"

#include "log/log_facility.hpp"
#include "qx_engine/query.hpp"
#include "qx_render/camera.hpp"
#include "qx_render/render_resources.hpp"
#include "qx_render/texture_cache.hpp"
#include "qx_render/view_target.hpp"

#include <algorithm>
#include <cstring>
#include <span>
#include <utility>
#include <vector>

namespace qx::core::passes {

namespace {

// The layouts, the copy into the staging bytes and the bound range all use this size, so they have
// to change together.
constexpr std::uint64_t VIEW_UNIFORM_SIZE = 64;

// A multisampled texture cannot be bound as filterable float, and the unfilterable type also
// accepts a depth texture, so one helper serves both the colour and the depth binding.
gpu::BindGroupLayoutEntry multisampled_float(std::uint32_t binding, gpu::ShaderStages stages) {
    return gpu::BindGroupLayoutEntry::texture_2d(binding, stages, gpu::TextureSampleType::UnfilterableFloat, true);
}

}  // namespace

// Integer division rounds up to the next multiple: an alignment of 256 gives (64 + 255) / 256 ×
// 256 = 256, and 16 gives 79 / 16 × 16 = 64. An alignment of 0 counts as 1, which avoids a
// division by zero.
std::uint32_t view_uniform_stride(std::uint32_t min_uniform_offset_alignment) {
    const std::uint32_t a = std::max<std::uint32_t>(min_uniform_offset_alignment, 1);
    return std::max<std::uint32_t>(std::uint32_t(VIEW_UNIFORM_SIZE), (std::uint32_t(VIEW_UNIFORM_SIZE) + a - 1) / a * a);
}

ViewLayouts create_view_layouts(const gpu::Device& device) {
    const auto both = gpu::ShaderStage::Vertex | gpu::ShaderStage::Fragment;
    ViewLayouts layouts;
    layouts.view.layout = device.create_bind_group_layout(
        {.label = "VitrelViewBindGroupLayout",
         .entries = {gpu::BindGroupLayoutEntry::uniform(0, gpu::ShaderStage::Vertex, true, VIEW_UNIFORM_SIZE)}});
    layouts.target.layout = device.create_bind_group_layout(
        {.label = "VitrelViewTargetBindGroupLayout", .entries = {multisampled_float(0, gpu::ShaderStage::Fragment)}});
    layouts.view_and_depth.layout = device.create_bind_group_layout(
        {.label = "VitrelViewAndDepthBindGroupLayout",
         .entries = {gpu::BindGroupLayoutEntry::uniform(0, both, true, VIEW_UNIFORM_SIZE), multisampled_float(1, both)}});
    return layouts;
}

void prepare_vitrel_views_gpu_buffer(engine::World& w) {
    const auto& device = w.resource<render::RenderDevice>().device;
    auto& views = w.resource_mut<VitrelViewsGpuBuffer>();
    std::vector<std::pair<engine::Entity, render::Mat4>> matrices;
    for (auto [entity, view] : engine::Query<engine::Entity, const render::ExtractedView&>(w)) {
        matrices.emplace_back(entity, view.view_projection());
    }
    const std::uint64_t stride = view_uniform_stride(device.limits().min_uniform_buffer_offset_alignment);
    const std::uint64_t required = matrices.size() * stride;
    // Three views at a stride of 256 need 768 bytes, and a later frame with two views keeps that
    // buffer. The buffer's id is part of the bind group key, so replacing it makes the later step
    // build new groups.
    if (required > 0 && (!views.buffer || views.size < required)) {
        views.buffer = device.create_buffer(
            {.label = {}, .size = required, .usage = gpu::BufferUsage::Uniform | gpu::BufferUsage::CopyDst});
        views.size = required;
    }
    if (!views.buffer) return;
    // Covers the whole buffer, not just the slots in use, so slots past the current view count are
    // overwritten with zeros.
    std::vector<std::byte> staged(views.size);
    for (std::size_t i = 0; i < matrices.size(); ++i) {
        std::memcpy(staged.data() + i * stride, matrices[i].second.data(), VIEW_UNIFORM_SIZE);
        w.insert(matrices[i].first, VitrelViewGpuBufferOffset{std::uint32_t(i * stride)});
    }
    device.queue().write_buffer(*views.buffer, 0, staged);
}

void prepare_vitrel_depth_textures(engine::World& w) {
    const auto device = w.resource<render::RenderDevice>().device;
    auto& cache = w.resource_mut<render::TextureCache>();
    std::unordered_map<std::uint64_t, render::CachedTexture> by_target;
    std::vector<std::pair<engine::Entity, render::ViewDepthTexture>> made;
    for (auto [entity, camera] : engine::Query<engine::Entity, const render::ExtractedCamera&>(w)) {
        // A camera without a target size gets no depth texture here, and the bind group query
        // matches only views that have one.
        if (!camera.physical_target_size) continue;
        auto [it, added] = by_target.try_emplace(camera.target.key());
        // The first camera of a target fixes the size and sample count; later cameras with the
        // same key take its texture without their own values being looked at.
        if (added) {
            const auto [width, height] = *camera.physical_target_size;
            it->second = cache.get(device, {.label = VIEW_DEPTH_TEXTURE_LABEL,
                                            .size = {width, height, 1},
                                            .mip_level_count = 1,
                                            .sample_count = camera.sample_count,
                                            .format = gpu::TextureFormat::Depth32Float,
                                            .usage = gpu::TextureUsage::RenderAttachment | gpu::TextureUsage::TextureBinding});
        }
        made.emplace_back(entity, render::ViewDepthTexture{it->second.texture, it->second.default_view, 0.0f});
    }
    for (auto& [entity, depth] : made) w.insert(entity, std::move(depth));
}

void prepare_vitrel_view_bind_groups(engine::World& w) {
    // Groups of an earlier frame never serve a view that gets none now.
    std::vector<engine::Entity> stale;
    for (auto [entity, groups] : engine::Query<engine::Entity, const VitrelViewBindGroups&>(w)) stale.push_back(entity);
    for (const auto entity : stale) w.remove<VitrelViewBindGroups>(entity);
    auto& cache = w.resource_mut<VitrelViewBindGroupsCache>();
    // The marks are cleared before the buffer check, so without a buffer the sweep at the end
    // empties the cache.
    for (auto& [key, entry] : cache.entries) entry.used = false;
    const auto& buffer = w.resource<VitrelViewsGpuBuffer>().buffer;
    if (buffer) {
        const auto& device = w.resource<render::RenderDevice>().device;
        const auto& view_layout = w.resource<VitrelViewLayout>().layout;
        const auto& target_layout = w.resource<VitrelViewTargetLayout>().layout;
        const auto& depth_layout = w.resource<VitrelViewAndDepthLayout>().layout;
        // Starts at 0 and spans one matrix; the dynamic offset given when the group is set moves
        // it to the view's own slot, so the group itself holds nothing specific to that slot.
        const gpu::BufferBinding uniform{*buffer, 0, VIEW_UNIFORM_SIZE};
        std::vector<std::pair<engine::Entity, VitrelViewBindGroups>> made;
        for (auto [entity, view, target, depth] :
             engine::Query<engine::Entity, const render::ExtractedView&, const render::ViewTarget&,
                           const render::ViewDepthTexture&>(w)) {
            if (target.sample_count < 2) {
                if (!std::exchange(cache.warned_single_sample, true)) {
                    log::logger(VIEW_LOG_TARGET)->warn("A view with one sample is not drawn: the passes read multisampled textures");
                }
                continue;
            }
            const auto& main = target.main_texture_view();
            const auto& other = target.main_texture_other_view();
            // The order of the two main textures counts: swapping them gives another key and its
            // own set of groups.
            const ViewBindGroupsKey key{buffer->id(), main.id(), other.id(), depth.view.id()};
            auto [it, added] = cache.entries.try_emplace(key);
            if (added) {
                it->second.groups = {
                    device.create_bind_group(
                        {.label = "VitrelViewBindGroup", .layout = view_layout, .entries = {{0, uniform}}}),
                    device.create_bind_group(
                        {.label = "VitrelViewTargetBindGroup", .layout = target_layout, .entries = {{0, main}}}),
                    device.create_bind_group(
                        {.label = "VitrelViewTargetOtherBindGroup", .layout = target_layout, .entries = {{0, other}}}),
                    device.create_bind_group({.label = "VitrelViewAndDepthBindGroup",
                                              .layout = depth_layout,
                                              .entries = {{0, uniform}, {1, depth.view}}}),
                };
            }
            it->second.used = true;
            made.emplace_back(entity, it->second.groups);
        }
        for (auto& [entity, groups] : made) w.insert(entity, std::move(groups));
    }
    std::erase_if(cache.entries, [](const auto& entry) { return !entry.second.used; });
}

}  // namespace qx::core::passes
