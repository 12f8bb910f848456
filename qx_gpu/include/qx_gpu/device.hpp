#pragma once
// The logical device and its queue: object creation, uploads, submission and polling.
//
// Thread safety: every function here may be called from any thread. Queue writes from worker
// threads go through staging memory owned by the device and reach the GPU before the next
// submission (the writeBuffer ordering of WebGPU). Callbacks (work done, buffer mapping) run inside
// poll() or submit(), on the calling thread, with no lock of the layer held.

#include "qx_gpu/command_encoder.hpp"
#include "qx_gpu/handles.hpp"
#include "qx_gpu/types.hpp"

#include <expected>
#include <functional>
#include <memory>
#include <span>
#include <string_view>
#include <variant>
#include <vector>

namespace qx::gpu {

namespace detail {
struct DeviceShared;
}

struct BufferBinding {
    Buffer buffer;
    uint64_t offset = 0;
    std::optional<uint64_t> size{};  // empty = to the end of the buffer
};

struct BindGroupEntry {
    uint32_t binding = 0;
    std::variant<BufferBinding, TextureView, Sampler> resource;
};

struct BindGroupDescriptor {
    std::string label;
    BindGroupLayout layout;
    std::vector<BindGroupEntry> entries;
};

struct PipelineLayoutDescriptor {
    std::string label;
    std::vector<BindGroupLayout> bind_group_layouts;
};

struct VertexState {
    ShaderModule module;
    std::vector<VertexBufferLayout> buffers;
};

struct FragmentState {
    ShaderModule module;
    std::vector<std::optional<ColorTargetState>> targets;
};

// Shader modules are SPIR-V with the entry point "main" (see shader_compiler.hpp).
struct RenderPipelineDescriptor {
    std::string label;
    PipelineLayout layout;
    VertexState vertex;
    PrimitiveState primitive{};
    std::optional<DepthStencilState> depth_stencil{};
    MultisampleState multisample{};
    std::optional<FragmentState> fragment;
};

struct ComputePipelineDescriptor {
    std::string label;
    PipelineLayout layout;
    ShaderModule module;
};

class Queue;

class Device {
public:
    Device() = default;
    // Takes ownership: when the last Device or Queue copy goes, the device waits for its work and
    // lets go of everything in flight (objects still held elsewhere keep the Vulkan device alive).
    explicit Device(std::shared_ptr<detail::DeviceShared> shared);
    explicit operator bool() const { return shared_ != nullptr; }

    const Limits& limits() const;
    const AdapterInfo& adapter_info() const;
    Queue queue() const;

    // ---- create ----
    // New buffers read as zero until written.
    Buffer create_buffer(const BufferDescriptor& descriptor) const;
    // A buffer holding contents from the start (padded with zeros to a multiple of 4 bytes).
    Buffer create_buffer_init(const BufferDescriptor& descriptor, std::span<const std::byte> contents) const;
    Texture create_texture(const TextureDescriptor& descriptor) const;
    Sampler create_sampler(const SamplerDescriptor& descriptor) const;
    BindGroupLayout create_bind_group_layout(const BindGroupLayoutDescriptor& descriptor) const;
    BindGroup create_bind_group(const BindGroupDescriptor& descriptor) const;
    PipelineLayout create_pipeline_layout(const PipelineLayoutDescriptor& descriptor) const;
    std::expected<ShaderModule, GpuError> create_shader_module(std::string_view label,
                                                               std::span<const uint32_t> spirv) const;
    std::expected<RenderPipeline, GpuError> create_render_pipeline(const RenderPipelineDescriptor& descriptor) const;
    std::expected<ComputePipeline, GpuError> create_compute_pipeline(
        const ComputePipelineDescriptor& descriptor) const;

    // ---- encode ----
    CommandEncoder create_command_encoder(std::string_view label = {}) const;

    // ---- poll ----
    enum class PollMode : uint8_t { Poll, Wait };
    // Releases what finished work held and runs due callbacks; Wait first waits for every submission.
    void poll(PollMode mode = PollMode::Poll) const;

    const std::shared_ptr<detail::DeviceShared>& shared() const { return shared_; }

private:
    std::shared_ptr<detail::DeviceShared> shared_;
    std::shared_ptr<const void> owner_;
};

class Queue {
public:
    Queue() = default;
    Queue(std::shared_ptr<detail::DeviceShared> shared, std::shared_ptr<const void> owner)
        : shared_(std::move(shared)), owner_(std::move(owner)) {}

    // ---- update ----
    // Offset and size multiples of 4; the buffer needs CopyDst.
    void write_buffer(const Buffer& buffer, uint64_t offset, std::span<const std::byte> data) const;
    // data holds the texels of size at layout (bytes_per_row needs no alignment here).
    void write_texture(const TexelCopyTextureInfo& destination, std::span<const std::byte> data,
                       const ImageDataLayout& layout, Extent3d size) const;

    // ---- submit ----
    void submit(std::vector<CommandBuffer> command_buffers) const;
    // Runs (inside a later poll or submit) once everything submitted so far has finished.
    void on_submitted_work_done(std::function<void()> callback) const;

private:
    std::shared_ptr<detail::DeviceShared> shared_;
    std::shared_ptr<const void> owner_;
};

}  // namespace qx::gpu
