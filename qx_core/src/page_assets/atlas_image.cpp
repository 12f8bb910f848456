/*
 * Describes the textures and samplers of glyph and image atlases and bundles finished pixels with
 * them into an AtlasImage. Both kinds of texture come from atlas_texture and differ in label and
 * levels: one level for glyphs, a full chain for images. glyph_atlas_image and image_atlas_image
 * check the level count of the pixels and then take over their bytes; is_glyph_atlas_sampler can
 * later tell the two kinds apart by the sampler alone.
 */
#include "page_assets/atlas_image.hpp"

#include "qx_base/panic.hpp"

#include <algorithm>
#include <bit>
#include <string>
#include <utility>

namespace qx::core::page_assets {

using gpu::FilterMode;
using gpu::SamplerDescriptor;
using gpu::TextureDescriptor;

namespace {

// Atlas textures are written by copies and read by the materials' shaders.
TextureDescriptor atlas_texture(std::string label, std::uint32_t width, std::uint32_t height,
                                std::uint32_t mip_level_count) {
    TextureDescriptor texture;
    texture.label = std::move(label);
    texture.size = {width, height, 1};
    texture.mip_level_count = mip_level_count;
    texture.usage = gpu::TextureUsage::CopyDst | gpu::TextureUsage::TextureBinding;
    return texture;
}

}  // namespace

std::uint32_t full_mip_level_count(std::uint32_t width, std::uint32_t height) {
    // The 1u keeps a 0 × 0 size at one level, since bit_width(0) is 0. For 300 × 200 the side is
    // 300 and bit_width gives 9, for widths of 300, 150, 75, 37, 18, 9, 4, 2 and 1.
    const std::uint32_t side = std::max({width, height, 1u});
    return static_cast<std::uint32_t>(std::bit_width(side));
}

TextureDescriptor glyph_atlas_texture(std::uint32_t width, std::uint32_t height) {
    return atlas_texture("VitrelMsdfTexture", width, height, 1);
}

SamplerDescriptor glyph_atlas_sampler() {
    SamplerDescriptor sampler;
    sampler.label = "VitrelMsdfSampler";
    sampler.mag_filter = FilterMode::Linear;
    sampler.min_filter = FilterMode::Linear;
    // A glyph atlas has a single level, so there is nothing to blend between levels.
    sampler.mipmap_filter = FilterMode::Nearest;
    return sampler;
}

bool is_glyph_atlas_sampler(const SamplerDescriptor& sampler) {
    // Building the descriptor anew keeps this test in step with glyph_atlas_sampler. min_filter is
    // Linear in both kinds; the label, mag_filter and mipmap_filter set them apart.
    const SamplerDescriptor glyph = glyph_atlas_sampler();
    return sampler.label == glyph.label && sampler.mag_filter == glyph.mag_filter &&
           sampler.min_filter == glyph.min_filter && sampler.mipmap_filter == glyph.mipmap_filter;
}

TextureDescriptor image_atlas_texture(std::uint32_t width, std::uint32_t height) {
    return atlas_texture("VitrelImageTexture", width, height, full_mip_level_count(width, height));
}

SamplerDescriptor image_atlas_sampler() {
    SamplerDescriptor sampler;
    sampler.label = "VitrelImageSampler";
    sampler.mag_filter = FilterMode::Nearest;
    sampler.min_filter = FilterMode::Linear;
    sampler.mipmap_filter = FilterMode::Linear;
    return sampler;
}

AtlasImage glyph_atlas_image(ImageBuffer pixels, std::uint32_t range_start, std::uint32_t range_end,
                             std::uint32_t first_index) {
    QX_ASSERT(pixels.mip_level_count == 1, "a glyph atlas has one level, not {}", pixels.mip_level_count);
    // Moving out the bytes leaves width and height readable for the initialisers after it.
    return {std::move(pixels.bytes), glyph_atlas_texture(pixels.width, pixels.height), glyph_atlas_sampler(),
            range_start, range_end, first_index, std::nullopt};
}

AtlasImage image_atlas_image(ImageBuffer pixels, utils::SharedArray<std::uint32_t> mask_words,
                             std::uint32_t range_start, std::uint32_t range_end, std::uint32_t first_index) {
    TextureDescriptor texture = image_atlas_texture(pixels.width, pixels.height);
    QX_ASSERT(pixels.mip_level_count == texture.mip_level_count,
              "an image atlas of {}x{} needs {} levels, not {}", pixels.width, pixels.height,
              texture.mip_level_count, pixels.mip_level_count);
    return {std::move(pixels.bytes), std::move(texture), image_atlas_sampler(), range_start, range_end,
            first_index, std::move(mask_words)};
}

}  // namespace qx::core::page_assets
