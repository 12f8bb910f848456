// Command recording. Each pass, copy and dispatch starts with a full memory barrier, so work always
// sees what earlier work wrote; images stay in the GENERAL layout (see vk_device.hpp).
//
// Sections: [render pass] [compute pass] [copies]

#include "qx_gpu/command_encoder.hpp"

#include "qx_base/panic.hpp"
#include "vk_convert.hpp"
#include "vk_device.hpp"

#include <algorithm>

namespace qx::gpu {

namespace {

// Turns render passes, compute passes and copies into Vulkan commands on a single command buffer.
// The encoder and the pass objects it hands out work on the same EncoderState, whose in_pass and
// finished flags decide what may come next: one pass at a time, copies between passes, nothing
// after finish(). Bind groups are first noted in slots and reach Vulkan at the next draw or
// dispatch, when the pipeline's layout is known. Objects used by the commands go onto the state's
// retained list, which Queue::submit passes on together with the command buffer.
void expect_recording(const detail::EncoderState* state) {
    QX_ASSERT(state && !state->finished, "recording into a finished command encoder");
    // Copies and new passes are refused while a pass is open; Vulkan does not allow copy commands
    // or a second vkCmdBeginRendering inside a rendering instance.
    QX_ASSERT(!state->in_pass, "the encoder has a pass open; end it first");
}

// Notes the group in its slot without recording a command, because vkCmdBindDescriptorSets needs a
// pipeline layout and the pipeline may be set later. flush_groups does the binding.
void bind_group(detail::EncoderState* state, uint32_t index, const BindGroup& group,
                std::span<const uint32_t> dynamic_offsets) {
    QX_ASSERT(group, "binding a null bind group at {}", index);
    // Indices may arrive in any order. Setting index 2 first grows the list to three slots, and
    // slots 0 and 1 stay without a set until they are filled.
    if (state->groups.size() <= index) state->groups.resize(index + 1);
    auto& slot = state->groups[index];
    slot.set = group.object()->set;
    // The offsets are copied because the caller's span may be gone by the time of the draw.
    // Setting the same group again with other offsets marks the slot dirty, so the new offsets
    // take effect.
    slot.offsets.assign(dynamic_offsets.begin(), dynamic_offsets.end());
    slot.dirty = true;
    // Retaining the group is enough for its contents too: the group object holds its layout and
    // the buffers, views and samplers it refers to.
    state->retained.push_back(group.object());
}

// Binds the slots that changed since the last flush, so repeated draws with unchanged groups
// record no further binds. Both pass kinds use it, with bind_point telling graphics from compute.
void flush_groups(detail::EncoderState* state) {
    QX_ASSERT(state->pipeline_layout, "drawing or dispatching without a pipeline");
    // Slots beyond the pipeline layout are left alone and stay dirty. With three slots filled and
    // a layout of two groups, sets 0 and 1 are bound and slot 2 waits for a pipeline whose layout
    // has a third group.
    const size_t count = std::min(state->groups.size(), state->pipeline_layout->groups.size());
    for (uint32_t index = 0; index < count; ++index) {
        auto& slot = state->groups[index];
        if (!slot.dirty || slot.set == VK_NULL_HANDLE) continue;
        vkCmdBindDescriptorSets(state->cmd, state->bind_point, state->pipeline_layout->layout, index, 1, &slot.set,
                                static_cast<uint32_t>(slot.offsets.size()), slot.offsets.data());
        slot.dirty = false;
    }
}

// Opens a debug label around a pass if there is a name and the device has both label functions.
// labelled_pass remembers the outcome, so that end_label closes a label just when one was opened.
void begin_label(detail::EncoderState* state, std::string_view label) {
    state->labelled_pass = !label.empty() && state->device->begin_label && state->device->end_label;
    if (!state->labelled_pass) return;
    // pLabelName must end in a null character, which a string_view does not promise, hence the
    // copy.
    std::string name(label);
    VkDebugUtilsLabelEXT info{.sType = VK_STRUCTURE_TYPE_DEBUG_UTILS_LABEL_EXT, .pLabelName = name.c_str()};
    state->device->begin_label(state->cmd, &info);
}

void end_label(detail::EncoderState* state) {
    if (state->labelled_pass) state->device->end_label(state->cmd);
    state->labelled_pass = false;
}

// Builds the copy region for both directions between buffer and texture, as Vulkan describes them
// with the same structure.
VkBufferImageCopy image_copy(const TexelCopyTextureInfo& texture, const ImageDataLayout& layout, Extent3d size) {
    const TextureFormat format = texture.texture.format();
    const uint32_t texel = texel_size(format);
    if (size.height > 1 || size.depth_or_array_layers > 1) {
        QX_ASSERT(layout.bytes_per_row.has_value(), "a copy of several rows needs bytes_per_row");
    }
    // Vulkan counts the row length in texels, not bytes: 512 bytes per row of a four-byte format
    // become 128 texels. Zero means tightly packed rows, which is what a copy without
    // bytes_per_row gets; the check above limits that to a single row.
    uint32_t row_length = 0;
    if (layout.bytes_per_row) {
        QX_ASSERT(*layout.bytes_per_row % COPY_BYTES_PER_ROW_ALIGNMENT == 0,
                  "bytes_per_row {} is not a multiple of {}", *layout.bytes_per_row, COPY_BYTES_PER_ROW_ALIGNMENT);
        QX_ASSERT(*layout.bytes_per_row >= size.width * texel, "bytes_per_row {} below the row of {} texels",
                  *layout.bytes_per_row, size.width);
        row_length = *layout.bytes_per_row / texel;
    }
    QX_ASSERT(layout.offset % texel == 0, "copy offset {} is not a multiple of the texel size", layout.offset);
    // Layers are addressed through the subresource: origin.z is the first array layer and
    // depth_or_array_layers their number. The image offset and extent therefore keep z at 0 and
    // depth at 1. An absent rows_per_image becomes 0, which Vulkan reads as the copy's own height.
    return {.bufferOffset = layout.offset,
            .bufferRowLength = row_length,
            .bufferImageHeight = layout.rows_per_image.value_or(0),
            .imageSubresource = {detail::aspect_of(format), texture.mip_level, texture.origin.z,
                                 size.depth_or_array_layers},
            .imageOffset = {static_cast<int32_t>(texture.origin.x), static_cast<int32_t>(texture.origin.y), 0},
            .imageExtent = {size.width, size.height, 1}};
}

}  // namespace

// ---- [render pass] ----

RenderPass CommandEncoder::begin_render_pass(const RenderPassDescriptor& descriptor) {
    detail::EncoderState* state = state_.get();
    expect_recording(state);
    std::vector<VkRenderingAttachmentInfo> colors;
    VkExtent2D extent{0, 0};
    // The first attachment fixes the size of the pass and each later one must match it, depth
    // included. A width of 0 stands for "no attachment seen yet", which the assert after the depth
    // block relies on.
    auto take_extent = [&](const TextureView& view) {
        Extent3d size = view.size();
        if (extent.width == 0) extent = {size.width, size.height};
        QX_ASSERT(extent.width == size.width && extent.height == size.height,
                  "render pass \"{}\": attachments differ in size", descriptor.label);
    };
    for (const auto& attachment : descriptor.color_attachments) {
        QX_ASSERT(attachment.view, "render pass \"{}\": null colour attachment", descriptor.label);
        take_extent(attachment.view);
        VkRenderingAttachmentInfo info{.sType = VK_STRUCTURE_TYPE_RENDERING_ATTACHMENT_INFO,
                                       .imageView = attachment.view.object()->view,
                                       .imageLayout = VK_IMAGE_LAYOUT_GENERAL,
                                       .loadOp = detail::to_vk(attachment.load),
                                       .storeOp = detail::to_vk(attachment.store)};
        info.clearValue.color.float32[0] = static_cast<float>(attachment.clear_value.r);
        info.clearValue.color.float32[1] = static_cast<float>(attachment.clear_value.g);
        info.clearValue.color.float32[2] = static_cast<float>(attachment.clear_value.b);
        info.clearValue.color.float32[3] = static_cast<float>(attachment.clear_value.a);
        state->retained.push_back(attachment.view.object());
        // The multisampled result is averaged into the resolve target when rendering ends. The
        // target needs retaining as well, since the pass writes to it.
        if (attachment.resolve_target) {
            info.resolveMode = VK_RESOLVE_MODE_AVERAGE_BIT;
            info.resolveImageView = attachment.resolve_target.object()->view;
            info.resolveImageLayout = VK_IMAGE_LAYOUT_GENERAL;
            state->retained.push_back(attachment.resolve_target.object());
        }
        colors.push_back(info);
    }
    VkRenderingAttachmentInfo depth{.sType = VK_STRUCTURE_TYPE_RENDERING_ATTACHMENT_INFO};
    if (descriptor.depth_stencil_attachment) {
        const auto& attachment = *descriptor.depth_stencil_attachment;
        QX_ASSERT(attachment.view, "render pass \"{}\": null depth attachment", descriptor.label);
        take_extent(attachment.view);
        depth.imageView = attachment.view.object()->view;
        depth.imageLayout = VK_IMAGE_LAYOUT_GENERAL;
        depth.loadOp = detail::to_vk(attachment.depth_load);
        depth.storeOp = detail::to_vk(attachment.depth_store);
        depth.clearValue.depthStencil = {attachment.depth_clear_value, 0};
        state->retained.push_back(attachment.view.object());
    }
    QX_ASSERT(extent.width > 0, "render pass \"{}\" has no attachment", descriptor.label);

    // Recorded before rendering begins, because Vulkan restricts pipeline barriers inside a
    // rendering instance.
    detail::full_barrier(state->cmd);
    VkRenderingInfo info{.sType = VK_STRUCTURE_TYPE_RENDERING_INFO,
                         .renderArea = {{0, 0}, extent},
                         .layerCount = 1,
                         .colorAttachmentCount = static_cast<uint32_t>(colors.size()),
                         .pColorAttachments = colors.data(),
                         .pDepthAttachment = descriptor.depth_stencil_attachment ? &depth : nullptr};
    begin_label(state, descriptor.label);
    vkCmdBeginRendering(state->cmd, &info);
    state->in_pass = true;
    state->bind_point = VK_PIPELINE_BIND_POINT_GRAPHICS;
    // A pass starts with no pipeline and no groups, so nothing carries over from the previous
    // pass. Drawing before set_pipeline then trips the assert in flush_groups instead of using an
    // old layout.
    state->pipeline_layout.reset();
    state->groups.clear();
    RenderPass pass(state);
    // The defaults cover the whole attachment, so a caller needs these two setters only for a
    // smaller area.
    pass.set_viewport(0, 0, static_cast<float>(extent.width), static_cast<float>(extent.height), 0.0f, 1.0f);
    pass.set_scissor_rect(0, 0, extent.width, extent.height);
    return pass;
}

// The moved-from pass loses its state pointer; otherwise its destructor would end the pass that
// now belongs to the new object.
RenderPass::RenderPass(RenderPass&& other) noexcept : state_(other.state_) { other.state_ = nullptr; }

// Ends the pass if the caller did not. After an explicit end() the flag is already false and
// nothing more is recorded.
RenderPass::~RenderPass() {
    if (state_ && state_->in_pass) end();
}

void RenderPass::set_pipeline(const RenderPipeline& pipeline) {
    QX_ASSERT(pipeline, "setting a null render pipeline");
    vkCmdBindPipeline(state_->cmd, VK_PIPELINE_BIND_POINT_GRAPHICS, pipeline.object()->pipeline);
    state_->pipeline_layout = pipeline.object()->layout;
    // Sets bound under one pipeline layout may not stay valid under another, so all slots are
    // bound again at the next draw. This also lets callers set groups before the pipeline.
    for (auto& slot : state_->groups) slot.dirty = true;
    state_->retained.push_back(pipeline.object());
}

void RenderPass::set_bind_group(uint32_t index, const BindGroup& group, std::span<const uint32_t> dynamic_offsets) {
    bind_group(state_, index, group, dynamic_offsets);
}

void RenderPass::set_vertex_buffer(uint32_t slot, const Buffer& buffer, uint64_t offset) {
    VkBuffer handle = buffer.object()->buffer;
    VkDeviceSize vk_offset = offset;
    vkCmdBindVertexBuffers(state_->cmd, slot, 1, &handle, &vk_offset);
    state_->retained.push_back(buffer.object());
}

void RenderPass::set_index_buffer(const Buffer& buffer, IndexFormat format, uint64_t offset) {
    vkCmdBindIndexBuffer(state_->cmd, buffer.object()->buffer, offset, detail::to_vk(format));
    state_->retained.push_back(buffer.object());
}

// For y 0 and height 600, Vulkan receives y 600 and height -600; clip y +1 then lands on row 0,
// the top, and -1 on row 600.
void RenderPass::set_viewport(float x, float y, float width, float height, float min_depth, float max_depth) {
    // A negative height flips y, so that clip space has y up as in WebGPU.
    VkViewport viewport{x, y + height, width, -height, min_depth, max_depth};
    vkCmdSetViewport(state_->cmd, 0, 1, &viewport);
}

void RenderPass::set_scissor_rect(uint32_t x, uint32_t y, uint32_t width, uint32_t height) {
    VkRect2D rect{{static_cast<int32_t>(x), static_cast<int32_t>(y)}, {width, height}};
    vkCmdSetScissor(state_->cmd, 0, 1, &rect);
}

void RenderPass::flush_bind_groups() { flush_groups(state_); }

// The range ends are exclusive, so vertices 0..3 draw three. An empty or reversed range records no
// draw, which also keeps the unsigned subtraction from wrapping. The groups are flushed first, so
// a pipeline is required even then.
void RenderPass::draw(Range vertices, Range instances) {
    flush_bind_groups();
    if (vertices.end <= vertices.start || instances.end <= instances.start) return;
    vkCmdDraw(state_->cmd, vertices.end - vertices.start, instances.end - instances.start, vertices.start,
              instances.start);
}

// base_vertex is added to each index after it is read from the index buffer: index 2 with a base
// of 100 fetches vertex 102.
void RenderPass::draw_indexed(Range indices, int32_t base_vertex, Range instances) {
    flush_bind_groups();
    if (indices.end <= indices.start || instances.end <= instances.start) return;
    vkCmdDrawIndexed(state_->cmd, indices.end - indices.start, instances.end - instances.start, indices.start,
                     base_vertex, instances.start);
}

void RenderPass::end() {
    QX_ASSERT(state_ && state_->in_pass, "ending a render pass twice");
    vkCmdEndRendering(state_->cmd);
    // The label was opened before vkCmdBeginRendering, so it closes after vkCmdEndRendering and
    // encloses the whole pass.
    end_label(state_);
    state_->in_pass = false;
}

// ---- [compute pass] ----

ComputePass CommandEncoder::begin_compute_pass(std::string_view label) {
    detail::EncoderState* state = state_.get();
    expect_recording(state);
    begin_label(state, label);
    state->in_pass = true;
    state->bind_point = VK_PIPELINE_BIND_POINT_COMPUTE;
    state->pipeline_layout.reset();
    state->groups.clear();
    return ComputePass(state);
}

ComputePass::ComputePass(ComputePass&& other) noexcept : state_(other.state_) { other.state_ = nullptr; }

ComputePass::~ComputePass() {
    if (state_ && state_->in_pass) end();
}

void ComputePass::set_pipeline(const ComputePipeline& pipeline) {
    QX_ASSERT(pipeline, "setting a null compute pipeline");
    vkCmdBindPipeline(state_->cmd, VK_PIPELINE_BIND_POINT_COMPUTE, pipeline.object()->pipeline);
    state_->pipeline_layout = pipeline.object()->layout;
    for (auto& slot : state_->groups) slot.dirty = true;
    state_->retained.push_back(pipeline.object());
}

void ComputePass::set_bind_group(uint32_t index, const BindGroup& group, std::span<const uint32_t> dynamic_offsets) {
    bind_group(state_, index, group, dynamic_offsets);
}

void ComputePass::dispatch_workgroups(uint32_t x, uint32_t y, uint32_t z) {
    flush_groups(state_);
    // A barrier before each dispatch lets it read what the previous dispatch in the same pass
    // wrote, without the caller declaring the dependency.
    detail::full_barrier(state_->cmd);
    vkCmdDispatch(state_->cmd, x, y, z);
}

void ComputePass::end() {
    QX_ASSERT(state_ && state_->in_pass, "ending a compute pass twice");
    end_label(state_);
    state_->in_pass = false;
}

// ---- [copies] ----

void CommandEncoder::copy_buffer_to_buffer(const Buffer& source, uint64_t source_offset, const Buffer& destination,
                                           uint64_t destination_offset, uint64_t size) {
    expect_recording(state_.get());
    QX_ASSERT(size % COPY_BUFFER_ALIGNMENT == 0 && source_offset % 4 == 0 && destination_offset % 4 == 0,
              "buffer copies need offsets and size multiples of 4");
    QX_ASSERT(source_offset + size <= source.size() && destination_offset + size <= destination.size(),
              "buffer copy of {} bytes outside a buffer", size);
    // An empty copy returns here, after the checks, because Vulkan requires a region size above
    // zero.
    if (size == 0) return;
    detail::full_barrier(state_->cmd);
    VkBufferCopy region{source_offset, destination_offset, size};
    vkCmdCopyBuffer(state_->cmd, source.object()->buffer, destination.object()->buffer, 1, &region);
    state_->retained.push_back(source.object());
    state_->retained.push_back(destination.object());
}

void CommandEncoder::copy_buffer_to_texture(const TexelCopyBufferInfo& source, const TexelCopyTextureInfo& destination,
                                            Extent3d size) {
    expect_recording(state_.get());
    // The region is built first, so its asserts run before anything is recorded for this copy.
    VkBufferImageCopy region = image_copy(destination, source.layout, size);
    detail::full_barrier(state_->cmd);
    vkCmdCopyBufferToImage(state_->cmd, source.buffer.object()->buffer, destination.texture.object()->image,
                           VK_IMAGE_LAYOUT_GENERAL, 1, &region);
    state_->retained.push_back(source.buffer.object());
    state_->retained.push_back(destination.texture.object());
}

void CommandEncoder::copy_texture_to_buffer(const TexelCopyTextureInfo& source, const TexelCopyBufferInfo& destination,
                                            Extent3d size) {
    expect_recording(state_.get());
    VkBufferImageCopy region = image_copy(source, destination.layout, size);
    detail::full_barrier(state_->cmd);
    vkCmdCopyImageToBuffer(state_->cmd, source.texture.object()->image, VK_IMAGE_LAYOUT_GENERAL,
                           destination.buffer.object()->buffer, 1, &region);
    state_->retained.push_back(source.texture.object());
    state_->retained.push_back(destination.buffer.object());
}

// Closes the command buffer and hands the state to a CommandBuffer for Queue::submit. An open pass
// must be ended first, as expect_recording demands.
CommandBuffer CommandEncoder::finish() {
    expect_recording(state_.get());
    // The closing barrier makes the last writes available to what follows this command buffer,
    // including host reads if the barrier covers the host stage.
    detail::full_barrier(state_->cmd);
    detail::check(vkEndCommandBuffer(state_->cmd), "vkEndCommandBuffer");
    // Set before the state is handed over: Queue::submit asserts it, and expect_recording uses it
    // to refuse further recording.
    state_->finished = true;
    return CommandBuffer(std::move(state_));
}

}  // namespace qx::gpu
