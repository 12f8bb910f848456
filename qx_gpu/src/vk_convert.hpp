#pragma once
// Internal: the layer's plain values turned into their Vulkan counterparts.

#include "qx_gpu/types.hpp"

#include <vulkan/vulkan.h>

namespace qx::gpu::detail {

VkFormat to_vk(TextureFormat format);
VkFormat to_vk(VertexFormat format);
VkIndexType to_vk(IndexFormat format);
VkBufferUsageFlags to_vk(BufferUsages usage);
VkImageUsageFlags to_vk(TextureUsages usage, TextureFormat format);
VkShaderStageFlags to_vk(ShaderStages stages);
VkSamplerAddressMode to_vk(AddressMode mode);
VkFilter to_vk(FilterMode mode);
VkSamplerMipmapMode to_vk_mipmap(FilterMode mode);
VkCompareOp to_vk(CompareFunction function);
VkBorderColor to_vk(BorderColor color);
VkPrimitiveTopology to_vk(PrimitiveTopology topology);
VkFrontFace to_vk(FrontFace face);
VkCullModeFlags to_vk(CullMode mode);
VkPolygonMode to_vk(PolygonMode mode);
VkBlendFactor to_vk(BlendFactor factor);
VkBlendOp to_vk(BlendOperation operation);
VkColorComponentFlags to_vk(ColorWrites writes);
VkAttachmentLoadOp to_vk(LoadOp op);
VkAttachmentStoreOp to_vk(StoreOp op);
VkSampleCountFlagBits to_vk_samples(uint32_t count);
VkImageAspectFlags aspect_of(TextureFormat format);

// A Vulkan handle as the 64-bit value that object names and debug messages carry.
template <class T>
uint64_t raw_handle(T handle) {
    return reinterpret_cast<uint64_t>(handle);
}

}  // namespace qx::gpu::detail
