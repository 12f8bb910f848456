#pragma once
// Command recording: render passes, compute passes and copies.
//
// Barriers are the layer's job: every pass and copy sees everything that earlier passes, copies and
// queue writes wrote (storage buffers, attachments later sampled, copy destinations), and a
// finished submission's writes are visible to buffer mapping. Inside one pass, draws are not
// ordered against one another's storage writes (as in WebGPU).

#include "qx_gpu/handles.hpp"
#include "qx_gpu/types.hpp"

#include <memory>
#include <span>
#include <string_view>
#include <vector>

namespace qx::gpu {

namespace detail {
struct EncoderState;
}

struct RenderPassColorAttachment {
    TextureView view;
    TextureView resolve_target{};  // null = no resolve; else the samples are averaged into it
    LoadOp load = LoadOp::Load;
    Color clear_value{};
    StoreOp store = StoreOp::Store;
};

struct RenderPassDepthAttachment {
    TextureView view;
    LoadOp depth_load = LoadOp::Load;
    float depth_clear_value = 0.0f;
    StoreOp depth_store = StoreOp::Store;
};

struct RenderPassDescriptor {
    std::string label{};
    std::vector<RenderPassColorAttachment> color_attachments;
    std::optional<RenderPassDepthAttachment> depth_stencil_attachment{};
};

struct TexelCopyBufferInfo {
    Buffer buffer;
    ImageDataLayout layout;
};

struct TexelCopyTextureInfo {
    Texture texture;
    uint32_t mip_level = 0;
    Origin3d origin{};
};

// Records into its encoder until end() (or destruction).
class RenderPass {
public:
    RenderPass(RenderPass&& other) noexcept;
    RenderPass& operator=(RenderPass&&) = delete;
    ~RenderPass();

    void set_pipeline(const RenderPipeline& pipeline);
    void set_bind_group(uint32_t index, const BindGroup& group, std::span<const uint32_t> dynamic_offsets = {});
    void set_vertex_buffer(uint32_t slot, const Buffer& buffer, uint64_t offset = 0);
    void set_index_buffer(const Buffer& buffer, IndexFormat format, uint64_t offset = 0);
    // Pixels of the target, y down from its top-left corner; depth range 0..1.
    void set_viewport(float x, float y, float width, float height, float min_depth, float max_depth);
    void set_scissor_rect(uint32_t x, uint32_t y, uint32_t width, uint32_t height);
    void draw(Range vertices, Range instances);
    void draw_indexed(Range indices, int32_t base_vertex, Range instances);
    void end();

private:
    friend class CommandEncoder;
    explicit RenderPass(detail::EncoderState* state) : state_(state) {}
    void flush_bind_groups();
    detail::EncoderState* state_;
};

class ComputePass {
public:
    ComputePass(ComputePass&& other) noexcept;
    ComputePass& operator=(ComputePass&&) = delete;
    ~ComputePass();

    void set_pipeline(const ComputePipeline& pipeline);
    void set_bind_group(uint32_t index, const BindGroup& group, std::span<const uint32_t> dynamic_offsets = {});
    // Each dispatch sees the storage writes of the dispatches before it.
    void dispatch_workgroups(uint32_t x, uint32_t y = 1, uint32_t z = 1);
    void end();

private:
    friend class CommandEncoder;
    explicit ComputePass(detail::EncoderState* state) : state_(state) {}
    detail::EncoderState* state_;
};

class CommandBuffer {
public:
    CommandBuffer() = default;
    explicit CommandBuffer(std::shared_ptr<detail::EncoderState> state) : state_(std::move(state)) {}
    const std::shared_ptr<detail::EncoderState>& state() const { return state_; }

private:
    std::shared_ptr<detail::EncoderState> state_;
};

class CommandEncoder {
public:
    explicit CommandEncoder(std::shared_ptr<detail::EncoderState> state) : state_(std::move(state)) {}

    // One pass at a time; the returned pass must end before the encoder records anything else.
    RenderPass begin_render_pass(const RenderPassDescriptor& descriptor);
    ComputePass begin_compute_pass(std::string_view label = {});

    void copy_buffer_to_buffer(const Buffer& source, uint64_t source_offset, const Buffer& destination,
                               uint64_t destination_offset, uint64_t size);
    // bytes_per_row must be a multiple of COPY_BYTES_PER_ROW_ALIGNMENT when more than one row is copied.
    void copy_buffer_to_texture(const TexelCopyBufferInfo& source, const TexelCopyTextureInfo& destination,
                                Extent3d size);
    void copy_texture_to_buffer(const TexelCopyTextureInfo& source, const TexelCopyBufferInfo& destination,
                                Extent3d size);

    CommandBuffer finish();

private:
    std::shared_ptr<detail::EncoderState> state_;
};

}  // namespace qx::gpu
