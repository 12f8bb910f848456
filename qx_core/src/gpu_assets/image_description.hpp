#pragma once
// Plain descriptions of a texture and its sampler, as the page side hands them to the render side
// inside an image asset. The GPU layer turns them into its own objects; nothing here touches a device.

#include <cstdint>
#include <string>

namespace qx::core::gpu_assets {

enum class TextureDimension : std::uint8_t { D2 };
enum class TextureFormat : std::uint8_t { Rgba8Unorm };

// Texture usage flags, combinable with |.
enum TextureUsage : std::uint32_t {
    TEXTURE_USAGE_COPY_DST = 1u << 0,
    TEXTURE_USAGE_TEXTURE_BINDING = 1u << 1,
};

struct TextureDescription {
    std::string label;
    std::uint32_t width = 1;
    std::uint32_t height = 1;
    std::uint32_t depth_or_array_layers = 1;
    std::uint32_t mip_level_count = 1;
    std::uint32_t sample_count = 1;
    TextureDimension dimension = TextureDimension::D2;
    TextureFormat format = TextureFormat::Rgba8Unorm;
    std::uint32_t usage = TEXTURE_USAGE_COPY_DST | TEXTURE_USAGE_TEXTURE_BINDING;
    // No extra view formats.

    bool operator==(const TextureDescription&) const = default;
};

enum class AddressMode : std::uint8_t { ClampToEdge };
enum class FilterMode : std::uint8_t { Nearest, Linear };

struct SamplerDescription {
    std::string label;
    AddressMode address_mode_u = AddressMode::ClampToEdge;
    AddressMode address_mode_v = AddressMode::ClampToEdge;
    AddressMode address_mode_w = AddressMode::ClampToEdge;
    FilterMode mag_filter = FilterMode::Nearest;
    FilterMode min_filter = FilterMode::Nearest;
    FilterMode mipmap_filter = FilterMode::Nearest;
    float lod_min_clamp = 0.0f;
    float lod_max_clamp = 32.0f;
    std::uint16_t anisotropy_clamp = 1;
    // No comparison and no border colour.

    bool operator==(const SamplerDescription&) const = default;
};

}  // namespace qx::core::gpu_assets
