// Handle accessors, buffer read mapping, and the release of every Vulkan object.

#include "qx_base/panic.hpp"
#include "qx_gpu/handles.hpp"
#include "vk_convert.hpp"
#include "vk_device.hpp"

namespace qx::gpu {

// ---- buffers ----

uint64_t Buffer::size() const { return object_->size; }

BufferUsages Buffer::usage() const { return object_->usage; }

// Both outcomes are delivered through the device's callback queue instead of being called from
// here, so the caller handles success and failure the same way. A range that ends exactly at the
// buffer's size is accepted.
void Buffer::map_async(uint64_t offset, uint64_t size, MapCallback callback) const {
    const auto& object = object_;
    if (!object->usage.contains(BufferUsage::MapRead) || offset + size > object->size) {
        object->device->add_callback([callback = std::move(callback)] {
            callback(std::unexpected(GpuError{"buffer mapping needs MapRead usage and a range inside the buffer"}));
        });
        return;
    }
    object->device->add_callback([object, callback = std::move(callback)] {
        // Set before the callback runs, so the callback can call mapped_range() straight away.
        object->map_ready.store(true);
        callback({});
    });
}

// Misuse panics here, unlike in map_async(), which reports an error. The flag covers the whole
// buffer, not the range that was requested. Offset 16 with size 64 gives bytes 16 to 79.
std::span<const std::byte> Buffer::mapped_range(uint64_t offset, uint64_t size) const {
    QX_ASSERT(object_->map_ready.load(), "mapped_range on a buffer that is not mapped");
    QX_ASSERT(offset + size <= object_->size, "mapped range {}+{} outside {} bytes", offset, size, object_->size);
    return {object_->mapped + offset, size};
}

// Clears the flag and nothing else; the mapped pointer stays as it is for the next map_async().
void Buffer::unmap() const { object_->map_ready.store(false); }

// ---- textures ----

Extent3d Texture::size() const { return object_->descriptor.size; }
TextureFormat Texture::format() const { return object_->descriptor.format; }
uint32_t Texture::mip_level_count() const { return object_->descriptor.mip_level_count; }
uint32_t Texture::sample_count() const { return object_->descriptor.sample_count; }
TextureUsages Texture::usage() const { return object_->descriptor.usage; }

TextureView Texture::create_view(const TextureViewDescriptor& descriptor) const {
    const auto& texture = object_;
    auto object = std::make_shared<detail::TextureViewObject>();
    // The view refers to its texture because its size, sample count and destructor all go through
    // it.
    object->texture = texture;
    object->format = descriptor.format.value_or(texture->descriptor.format);
    QX_ASSERT(object->format == texture->descriptor.format, "texture \"{}\": views in another format are not supported",
              texture->descriptor.label);
    object->base_mip_level = descriptor.base_mip_level;
    // By default the view runs from the base level to the last one: 10 levels with base 3 give 7.
    uint32_t levels = descriptor.mip_level_count.value_or(texture->descriptor.mip_level_count - descriptor.base_mip_level);
    VkImageViewCreateInfo info{.sType = VK_STRUCTURE_TYPE_IMAGE_VIEW_CREATE_INFO,
                               .image = texture->image,
                               .viewType = VK_IMAGE_VIEW_TYPE_2D,
                               .format = detail::to_vk(object->format),
                               .subresourceRange = {detail::aspect_of(object->format), descriptor.base_mip_level,
                                                    levels, 0, 1}};
    detail::check(vkCreateImageView(texture->device->device, &info, nullptr, &object->view), "vkCreateImageView");
    texture->device->set_name(VK_OBJECT_TYPE_IMAGE_VIEW, reinterpret_cast<uint64_t>(object->view), descriptor.label);
    return TextureView(std::move(object), texture->device->new_id());
}

// Each mip level halves the size, with a floor of 1: a 256x64 texture viewed from level 7 gives
// 2x1, since 64 >> 7 is 0.
Extent3d TextureView::size() const {
    const Extent3d& full = object_->texture->descriptor.size;
    return {std::max(1u, full.width >> object_->base_mip_level), std::max(1u, full.height >> object_->base_mip_level),
            1};
}
TextureFormat TextureView::format() const { return object_->format; }
uint32_t TextureView::sample_count() const { return object_->texture->descriptor.sample_count; }

// ---- release ----

namespace detail {

// The buffer goes before its memory, so no live buffer is left bound to freed memory.
BufferObject::~BufferObject() {
    vkDestroyBuffer(device->device, buffer, nullptr);
    vkFreeMemory(device->device, memory, nullptr);
}

TextureObject::~TextureObject() {
    if (memory == VK_NULL_HANDLE) return;  // a swapchain image belongs to its swapchain
    vkDestroyImage(device->device, image, nullptr);
    vkFreeMemory(device->device, memory, nullptr);
}

// The device is reached through the texture, which is still there because members are destroyed
// after this body has run.
TextureViewObject::~TextureViewObject() { vkDestroyImageView(texture->device->device, view, nullptr); }

SamplerObject::~SamplerObject() { vkDestroySampler(device->device, sampler, nullptr); }

BindGroupLayoutObject::~BindGroupLayoutObject() { vkDestroyDescriptorSetLayout(device->device, layout, nullptr); }

// Destroying the pool also frees the descriptor sets allocated from it, so they need no call of
// their own.
BindGroupObject::~BindGroupObject() { vkDestroyDescriptorPool(layout->device->device, pool, nullptr); }

PipelineLayoutObject::~PipelineLayoutObject() { vkDestroyPipelineLayout(device->device, layout, nullptr); }

ShaderModuleObject::~ShaderModuleObject() { vkDestroyShaderModule(device->device, module, nullptr); }

// Has no device member of its own; the pipeline layout supplies it.
RenderPipelineObject::~RenderPipelineObject() { vkDestroyPipeline(layout->device->device, pipeline, nullptr); }

ComputePipelineObject::~ComputePipelineObject() { vkDestroyPipeline(layout->device->device, pipeline, nullptr); }

EncoderState::~EncoderState() {
    // An encoder dropped without submission; a submitted one handed its pool to the device.
    if (pool == VK_NULL_HANDLE) return;
    // Reset before it joins the free list, so whoever takes the pool next finds it empty. This
    // needs no lock, as the pool is not shared until it is pushed.
    vkResetCommandPool(device->device, pool, VK_COMMAND_POOL_RESET_RELEASE_RESOURCES_BIT);
    std::lock_guard lock(device->retire_mutex);
    device->free_pools.push_back(pool);
}

}  // namespace detail

}  // namespace qx::gpu
