/*
 * Maps the engine's own enums and flag sets to their Vulkan counterparts and builds bind group
 * layout entries. The functions are stateless, so they can be called in any order. Unknown values
 * are handled in two ways: formats and sample counts panic, while the other switches fall back to
 * a plain default. Flag sets are translated bit by bit, so an empty set adds nothing of its own.
 */
#include "vk_convert.hpp"

#include "qx_base/panic.hpp"

namespace qx::gpu {

// Bytes per texel. The colour formats have four 8-bit channels and Depth32Float is one 32-bit
// value, so 4 fits them; a new format of another size needs its own case, or the default will
// answer 4.
uint32_t texel_size(TextureFormat format) {
    switch (format) {
        case TextureFormat::Depth16Unorm: return 2;
        default: return 4;
    }
}

// Decides both the attachment usage in to_vk and the aspect in aspect_of, so a new depth format
// has to be added here as well.
bool is_depth_format(TextureFormat format) {
    return format == TextureFormat::Depth32Float || format == TextureFormat::Depth16Unorm;
}

// With these formats the hardware converts between sRGB and linear on sampling and on attachment
// writes.
bool is_srgb_format(TextureFormat format) {
    return format == TextureFormat::Rgba8UnormSrgb || format == TextureFormat::Bgra8UnormSrgb;
}

// These factories set kind and fill in the matching member, which keeps the two in step. The one
// for uniforms is the only one that lets the caller choose a dynamic offset.
BindGroupLayoutEntry BindGroupLayoutEntry::uniform(uint32_t binding, ShaderStages visibility, bool dynamic_offset,
                                                   uint64_t min_size) {
    BindGroupLayoutEntry entry{.binding = binding, .visibility = visibility, .kind = Kind::Buffer};
    entry.buffer = {BufferBindingType::Uniform, dynamic_offset, min_size};
    return entry;
}

// read_only picks between two binding types; the dynamic offset is fixed to false.
BindGroupLayoutEntry BindGroupLayoutEntry::storage(uint32_t binding, ShaderStages visibility, bool read_only,
                                                   uint64_t min_size) {
    BindGroupLayoutEntry entry{.binding = binding, .visibility = visibility, .kind = Kind::Buffer};
    entry.buffer = {read_only ? BufferBindingType::ReadOnlyStorage : BufferBindingType::Storage, false, min_size};
    return entry;
}

// Sets the Texture kind together with the sample type and the multisampled flag.
BindGroupLayoutEntry BindGroupLayoutEntry::texture_2d(uint32_t binding, ShaderStages visibility,
                                                      TextureSampleType type, bool multisampled) {
    BindGroupLayoutEntry entry{.binding = binding, .visibility = visibility, .kind = Kind::Texture};
    entry.texture = {type, multisampled};
    return entry;
}

// Sets the Sampler kind; the binding type is the one sampler setting the layout needs.
BindGroupLayoutEntry BindGroupLayoutEntry::sampler_of(uint32_t binding, ShaderStages visibility,
                                                      SamplerBindingType type) {
    BindGroupLayoutEntry entry{.binding = binding, .visibility = visibility, .kind = Kind::Sampler};
    entry.sampler = {type};
    return entry;
}

}  // namespace qx::gpu

namespace qx::gpu::detail {

// The switch has no default, so a compiler can warn when a new enumerator lacks a case.
VkFormat to_vk(TextureFormat format) {
    switch (format) {
        case TextureFormat::Rgba8Unorm: return VK_FORMAT_R8G8B8A8_UNORM;
        case TextureFormat::Rgba8UnormSrgb: return VK_FORMAT_R8G8B8A8_SRGB;
        case TextureFormat::Bgra8Unorm: return VK_FORMAT_B8G8R8A8_UNORM;
        case TextureFormat::Bgra8UnormSrgb: return VK_FORMAT_B8G8R8A8_SRGB;
        case TextureFormat::Depth32Float: return VK_FORMAT_D32_SFLOAT;
        case TextureFormat::Depth16Unorm: return VK_FORMAT_D16_UNORM;
    }
    // Panics because a guessed format would make images with the wrong layout and hide the
    // mistake.
    QX_PANIC("unknown texture format {}", static_cast<int>(format));
}

// The channel count sets the attribute's size: Float32x3 is three 32-bit floats, 12 bytes.
// Unorm8x4 packs four bytes that the shader reads as floats, with 255 becoming 1.0.
VkFormat to_vk(VertexFormat format) {
    switch (format) {
        case VertexFormat::Float32: return VK_FORMAT_R32_SFLOAT;
        case VertexFormat::Float32x2: return VK_FORMAT_R32G32_SFLOAT;
        case VertexFormat::Float32x3: return VK_FORMAT_R32G32B32_SFLOAT;
        case VertexFormat::Float32x4: return VK_FORMAT_R32G32B32A32_SFLOAT;
        case VertexFormat::Uint32: return VK_FORMAT_R32_UINT;
        case VertexFormat::Uint32x2: return VK_FORMAT_R32G32_UINT;
        case VertexFormat::Uint32x3: return VK_FORMAT_R32G32B32_UINT;
        case VertexFormat::Uint32x4: return VK_FORMAT_R32G32B32A32_UINT;
        case VertexFormat::Unorm8x4: return VK_FORMAT_R8G8B8A8_UNORM;
    }
    QX_PANIC("unknown vertex format {}", static_cast<int>(format));
}

// Anything but Uint16 is treated as 32-bit.
VkIndexType to_vk(IndexFormat format) {
    return format == IndexFormat::Uint16 ? VK_INDEX_TYPE_UINT16 : VK_INDEX_TYPE_UINT32;
}

VkBufferUsageFlags to_vk(BufferUsages usage) {
    // Every buffer can be a transfer destination: new buffers are zeroed with a fill.
    VkBufferUsageFlags flags = VK_BUFFER_USAGE_TRANSFER_DST_BIT;
    if (usage.contains(BufferUsage::CopySrc)) flags |= VK_BUFFER_USAGE_TRANSFER_SRC_BIT;
    if (usage.contains(BufferUsage::Index)) flags |= VK_BUFFER_USAGE_INDEX_BUFFER_BIT;
    if (usage.contains(BufferUsage::Vertex)) flags |= VK_BUFFER_USAGE_VERTEX_BUFFER_BIT;
    if (usage.contains(BufferUsage::Uniform)) flags |= VK_BUFFER_USAGE_UNIFORM_BUFFER_BIT;
    if (usage.contains(BufferUsage::Storage)) flags |= VK_BUFFER_USAGE_STORAGE_BUFFER_BIT;
    return flags;
}

// Takes the format as well because RenderAttachment means a different Vulkan bit for depth than
// for colour. Unlike buffers, images get no transfer usage unless it is asked for.
VkImageUsageFlags to_vk(TextureUsages usage, TextureFormat format) {
    VkImageUsageFlags flags = 0;
    if (usage.contains(TextureUsage::CopySrc)) flags |= VK_IMAGE_USAGE_TRANSFER_SRC_BIT;
    if (usage.contains(TextureUsage::CopyDst)) flags |= VK_IMAGE_USAGE_TRANSFER_DST_BIT;
    if (usage.contains(TextureUsage::TextureBinding)) flags |= VK_IMAGE_USAGE_SAMPLED_BIT;
    if (usage.contains(TextureUsage::StorageBinding)) flags |= VK_IMAGE_USAGE_STORAGE_BIT;
    if (usage.contains(TextureUsage::RenderAttachment)) {
        flags |= is_depth_format(format) ? VK_IMAGE_USAGE_DEPTH_STENCIL_ATTACHMENT_BIT
                                         : VK_IMAGE_USAGE_COLOR_ATTACHMENT_BIT;
    }
    return flags;
}

// Stages combine, so Vertex plus Fragment gives both bits.
VkShaderStageFlags to_vk(ShaderStages stages) {
    VkShaderStageFlags flags = 0;
    if (stages.contains(ShaderStage::Vertex)) flags |= VK_SHADER_STAGE_VERTEX_BIT;
    if (stages.contains(ShaderStage::Fragment)) flags |= VK_SHADER_STAGE_FRAGMENT_BIT;
    if (stages.contains(ShaderStage::Compute)) flags |= VK_SHADER_STAGE_COMPUTE_BIT;
    return flags;
}

// An unknown value clamps to the edge.
VkSamplerAddressMode to_vk(AddressMode mode) {
    switch (mode) {
        case AddressMode::ClampToEdge: return VK_SAMPLER_ADDRESS_MODE_CLAMP_TO_EDGE;
        case AddressMode::Repeat: return VK_SAMPLER_ADDRESS_MODE_REPEAT;
        case AddressMode::MirrorRepeat: return VK_SAMPLER_ADDRESS_MODE_MIRRORED_REPEAT;
        case AddressMode::ClampToBorder: return VK_SAMPLER_ADDRESS_MODE_CLAMP_TO_BORDER;
    }
    return VK_SAMPLER_ADDRESS_MODE_CLAMP_TO_EDGE;
}

VkFilter to_vk(FilterMode mode) { return mode == FilterMode::Linear ? VK_FILTER_LINEAR : VK_FILTER_NEAREST; }

// Has its own name because Vulkan uses a separate type for mipmap filtering, and C++ cannot
// overload on the return type alone.
VkSamplerMipmapMode to_vk_mipmap(FilterMode mode) {
    return mode == FilterMode::Linear ? VK_SAMPLER_MIPMAP_MODE_LINEAR : VK_SAMPLER_MIPMAP_MODE_NEAREST;
}

// An unknown function falls back to ALWAYS, which lets each comparison pass.
VkCompareOp to_vk(CompareFunction function) {
    switch (function) {
        case CompareFunction::Never: return VK_COMPARE_OP_NEVER;
        case CompareFunction::Less: return VK_COMPARE_OP_LESS;
        case CompareFunction::Equal: return VK_COMPARE_OP_EQUAL;
        case CompareFunction::LessEqual: return VK_COMPARE_OP_LESS_OR_EQUAL;
        case CompareFunction::Greater: return VK_COMPARE_OP_GREATER;
        case CompareFunction::NotEqual: return VK_COMPARE_OP_NOT_EQUAL;
        case CompareFunction::GreaterEqual: return VK_COMPARE_OP_GREATER_OR_EQUAL;
        case CompareFunction::Always: return VK_COMPARE_OP_ALWAYS;
    }
    return VK_COMPARE_OP_ALWAYS;
}

// Uses the FLOAT variants, which suit the normalised and floating-point texture formats handled
// here; integer formats would need the INT ones.
VkBorderColor to_vk(BorderColor color) {
    switch (color) {
        case BorderColor::TransparentBlack: return VK_BORDER_COLOR_FLOAT_TRANSPARENT_BLACK;
        case BorderColor::OpaqueBlack: return VK_BORDER_COLOR_FLOAT_OPAQUE_BLACK;
        case BorderColor::OpaqueWhite: return VK_BORDER_COLOR_FLOAT_OPAQUE_WHITE;
    }
    return VK_BORDER_COLOR_FLOAT_TRANSPARENT_BLACK;
}

// An unknown topology is drawn as separate triangles.
VkPrimitiveTopology to_vk(PrimitiveTopology topology) {
    switch (topology) {
        case PrimitiveTopology::PointList: return VK_PRIMITIVE_TOPOLOGY_POINT_LIST;
        case PrimitiveTopology::LineList: return VK_PRIMITIVE_TOPOLOGY_LINE_LIST;
        case PrimitiveTopology::LineStrip: return VK_PRIMITIVE_TOPOLOGY_LINE_STRIP;
        case PrimitiveTopology::TriangleList: return VK_PRIMITIVE_TOPOLOGY_TRIANGLE_LIST;
        case PrimitiveTopology::TriangleStrip: return VK_PRIMITIVE_TOPOLOGY_TRIANGLE_STRIP;
    }
    return VK_PRIMITIVE_TOPOLOGY_TRIANGLE_LIST;
}

// Names the winding that counts as front; face culling depends on this choice.
VkFrontFace to_vk(FrontFace face) {
    return face == FrontFace::Ccw ? VK_FRONT_FACE_COUNTER_CLOCKWISE : VK_FRONT_FACE_CLOCKWISE;
}

// Falls back to no culling, so an unknown value does not make faces vanish.
VkCullModeFlags to_vk(CullMode mode) {
    switch (mode) {
        case CullMode::None: return VK_CULL_MODE_NONE;
        case CullMode::Front: return VK_CULL_MODE_FRONT_BIT;
        case CullMode::Back: return VK_CULL_MODE_BACK_BIT;
    }
    return VK_CULL_MODE_NONE;
}

// LINE and POINT need the fillModeNonSolid device feature; FILL works without it.
VkPolygonMode to_vk(PolygonMode mode) {
    switch (mode) {
        case PolygonMode::Fill: return VK_POLYGON_MODE_FILL;
        case PolygonMode::Line: return VK_POLYGON_MODE_LINE;
        case PolygonMode::Point: return VK_POLYGON_MODE_POINT;
    }
    return VK_POLYGON_MODE_FILL;
}

// Src and Dst use the colour channels, while the Alpha variants use alpha alone. SrcAlphaSaturated
// scales colour by min(source alpha, 1 - destination alpha): with 0.75 and 0.5 that is min(0.75,
// 0.5) = 0.5.
VkBlendFactor to_vk(BlendFactor factor) {
    switch (factor) {
        case BlendFactor::Zero: return VK_BLEND_FACTOR_ZERO;
        case BlendFactor::One: return VK_BLEND_FACTOR_ONE;
        case BlendFactor::Src: return VK_BLEND_FACTOR_SRC_COLOR;
        case BlendFactor::OneMinusSrc: return VK_BLEND_FACTOR_ONE_MINUS_SRC_COLOR;
        case BlendFactor::SrcAlpha: return VK_BLEND_FACTOR_SRC_ALPHA;
        case BlendFactor::OneMinusSrcAlpha: return VK_BLEND_FACTOR_ONE_MINUS_SRC_ALPHA;
        case BlendFactor::Dst: return VK_BLEND_FACTOR_DST_COLOR;
        case BlendFactor::OneMinusDst: return VK_BLEND_FACTOR_ONE_MINUS_DST_COLOR;
        case BlendFactor::DstAlpha: return VK_BLEND_FACTOR_DST_ALPHA;
        case BlendFactor::OneMinusDstAlpha: return VK_BLEND_FACTOR_ONE_MINUS_DST_ALPHA;
        case BlendFactor::SrcAlphaSaturated: return VK_BLEND_FACTOR_SRC_ALPHA_SATURATE;
        case BlendFactor::Constant: return VK_BLEND_FACTOR_CONSTANT_COLOR;
        case BlendFactor::OneMinusConstant: return VK_BLEND_FACTOR_ONE_MINUS_CONSTANT_COLOR;
    }
    return VK_BLEND_FACTOR_ONE;
}

// Subtract is source minus destination and ReverseSubtract the other way round. Min and Max ignore
// the blend factors.
VkBlendOp to_vk(BlendOperation operation) {
    switch (operation) {
        case BlendOperation::Add: return VK_BLEND_OP_ADD;
        case BlendOperation::Subtract: return VK_BLEND_OP_SUBTRACT;
        case BlendOperation::ReverseSubtract: return VK_BLEND_OP_REVERSE_SUBTRACT;
        case BlendOperation::Min: return VK_BLEND_OP_MIN;
        case BlendOperation::Max: return VK_BLEND_OP_MAX;
    }
    return VK_BLEND_OP_ADD;
}

// An empty set gives a mask of 0, which leaves the colour target unchanged.
VkColorComponentFlags to_vk(ColorWrites writes) {
    VkColorComponentFlags flags = 0;
    if (writes.contains(ColorWrite::Red)) flags |= VK_COLOR_COMPONENT_R_BIT;
    if (writes.contains(ColorWrite::Green)) flags |= VK_COLOR_COMPONENT_G_BIT;
    if (writes.contains(ColorWrite::Blue)) flags |= VK_COLOR_COMPONENT_B_BIT;
    if (writes.contains(ColorWrite::Alpha)) flags |= VK_COLOR_COMPONENT_A_BIT;
    return flags;
}

// Anything but Clear keeps the old contents, which therefore have to be valid when the pass
// begins.
VkAttachmentLoadOp to_vk(LoadOp op) {
    return op == LoadOp::Clear ? VK_ATTACHMENT_LOAD_OP_CLEAR : VK_ATTACHMENT_LOAD_OP_LOAD;
}

// DONT_CARE leaves the contents undefined after the pass, so it suits attachments that are not
// read later.
VkAttachmentStoreOp to_vk(StoreOp op) {
    return op == StoreOp::Store ? VK_ATTACHMENT_STORE_OP_STORE : VK_ATTACHMENT_STORE_OP_DONT_CARE;
}

// Accepts powers of two from 1 to 16; other counts, such as 0 or 3, panic.
VkSampleCountFlagBits to_vk_samples(uint32_t count) {
    switch (count) {
        case 1: return VK_SAMPLE_COUNT_1_BIT;
        case 2: return VK_SAMPLE_COUNT_2_BIT;
        case 4: return VK_SAMPLE_COUNT_4_BIT;
        case 8: return VK_SAMPLE_COUNT_8_BIT;
        case 16: return VK_SAMPLE_COUNT_16_BIT;
    }
    QX_PANIC("unsupported sample count {}", count);
}

// The depth formats here have no stencil part, so the depth bit alone covers them.
VkImageAspectFlags aspect_of(TextureFormat format) {
    return is_depth_format(format) ? VK_IMAGE_ASPECT_DEPTH_BIT : VK_IMAGE_ASPECT_COLOR_BIT;
}

}  // namespace qx::gpu::detail
