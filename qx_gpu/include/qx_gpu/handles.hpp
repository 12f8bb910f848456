#pragma once
// Typed handles of GPU objects. A handle is a shared reference: copying it shares the object, and
// the object is released when the last handle and the last command still in flight that uses it
// are gone (deferred destruction). A default-constructed handle is the null handle; id() is 0 for
// it and unique per object otherwise (stable for the object's life, never reused).

#include "qx_gpu/types.hpp"

#include <cstddef>
#include <expected>
#include <functional>
#include <memory>
#include <span>

namespace qx::gpu {

namespace detail {
struct BufferObject;
struct TextureObject;
struct TextureViewObject;
struct SamplerObject;
struct BindGroupLayoutObject;
struct BindGroupObject;
struct PipelineLayoutObject;
struct ShaderModuleObject;
struct RenderPipelineObject;
struct ComputePipelineObject;
}  // namespace detail

template <class Object>
class Handle {
public:
    Handle() = default;
    Handle(std::shared_ptr<Object> object, uint64_t id) : object_(std::move(object)), id_(id) {}

    explicit operator bool() const { return object_ != nullptr; }
    uint64_t id() const { return id_; }
    friend bool operator==(const Handle& a, const Handle& b) { return a.id_ == b.id_; }

    // For the GPU layer's own code.
    const std::shared_ptr<Object>& object() const { return object_; }

protected:
    std::shared_ptr<Object> object_;
    uint64_t id_ = 0;
};

using MapCallback = std::function<void(std::expected<void, GpuError>)>;

class Buffer : public Handle<detail::BufferObject> {
public:
    using Handle::Handle;
    uint64_t size() const;
    BufferUsages usage() const;

    // Read mapping for readback (usage MapRead). The callback runs inside Device::poll once every
    // command submitted before this call has finished; then mapped_range is valid until unmap.
    void map_async(uint64_t offset, uint64_t size, MapCallback callback) const;
    std::span<const std::byte> mapped_range(uint64_t offset, uint64_t size) const;
    void unmap() const;
};

class TextureView : public Handle<detail::TextureViewObject> {
public:
    using Handle::Handle;
    Extent3d size() const;  // of the view's first mip level
    TextureFormat format() const;
    uint32_t sample_count() const;
};

class Texture : public Handle<detail::TextureObject> {
public:
    using Handle::Handle;
    Extent3d size() const;
    TextureFormat format() const;
    uint32_t mip_level_count() const;
    uint32_t sample_count() const;
    TextureUsages usage() const;
    TextureView create_view(const TextureViewDescriptor& descriptor = {}) const;
};

class Sampler : public Handle<detail::SamplerObject> {
public:
    using Handle::Handle;
};

class BindGroupLayout : public Handle<detail::BindGroupLayoutObject> {
public:
    using Handle::Handle;
};

class BindGroup : public Handle<detail::BindGroupObject> {
public:
    using Handle::Handle;
};

class PipelineLayout : public Handle<detail::PipelineLayoutObject> {
public:
    using Handle::Handle;
};

class ShaderModule : public Handle<detail::ShaderModuleObject> {
public:
    using Handle::Handle;
};

class RenderPipeline : public Handle<detail::RenderPipelineObject> {
public:
    using Handle::Handle;
};

class ComputePipeline : public Handle<detail::ComputePipelineObject> {
public:
    using Handle::Handle;
};

}  // namespace qx::gpu
