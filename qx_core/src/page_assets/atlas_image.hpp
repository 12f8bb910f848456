#pragma once
// AtlasImage: one finished glyph or image atlas of a page mesh, with the texture and sampler it is
// drawn with and the range of the mesh's draw ranges that use it. Its pixels and descriptions
// together make the image asset the Document stores; an image atlas also carries its mask buffer.

#include "page_assets/image_buffer.hpp"
#include "qx_gpu/types.hpp"
#include "utils/shared_array.hpp"

#include <cstdint>
#include <optional>

namespace qx::core::page_assets {

struct AtlasImage {
    utils::SharedArray<std::uint8_t> pixels;  // all mip levels, as in ImageBuffer
    gpu::TextureDescriptor texture;
    gpu::SamplerDescriptor sampler;
    std::uint32_t range_start = 0;  // draw ranges k with range_start <= k < range_end use this atlas
    std::uint32_t range_end = 0;
    std::uint32_t first_index = 0;  // the mesh's index count when this atlas's items began
    std::optional<utils::SharedArray<std::uint32_t>> mask_words;  // image atlases only
};

// floor(log2(max(width, height))) + 1: a full chain down to 1 × 1.
std::uint32_t full_mip_level_count(std::uint32_t width, std::uint32_t height);

gpu::TextureDescriptor glyph_atlas_texture(std::uint32_t width, std::uint32_t height);
gpu::SamplerDescriptor glyph_atlas_sampler();
gpu::TextureDescriptor image_atlas_texture(std::uint32_t width, std::uint32_t height);
gpu::SamplerDescriptor image_atlas_sampler();
// Whether an image asset with this sampler is an MSDF glyph atlas (opaque or transparent), not an
// image atlas: the two samplers differ in their label and filters.
bool is_glyph_atlas_sampler(const gpu::SamplerDescriptor& sampler);

// The MSDF atlas of glyph meshes: one level, linear magnification and minification.
AtlasImage glyph_atlas_image(ImageBuffer pixels, std::uint32_t range_start, std::uint32_t range_end,
                             std::uint32_t first_index);

// The image atlas with its full mip chain and its mask buffer.
AtlasImage image_atlas_image(ImageBuffer pixels, utils::SharedArray<std::uint32_t> mask_words,
                             std::uint32_t range_start, std::uint32_t range_end, std::uint32_t first_index);

}  // namespace qx::core::page_assets
