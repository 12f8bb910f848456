#pragma once
// Image tiles for atlas tests: tiles whose texels name themselves, a tile lookup, items with one
// vertex per texel, and the check that every vertex samples its own texel in its atlas.

#include "page_assets/image_meshes.hpp"
#include "page_job_fixture.hpp"

#include <gtest/gtest.h>

#include <array>
#include <map>
#include <span>

namespace qx::core::page_assets::testing {

using tessellation::ImageItem;
using Texel = std::array<std::uint8_t, 4>;

inline Texel texel_at(const ImageBuffer& image, std::uint32_t level, std::uint32_t x, std::uint32_t y) {
    const std::size_t at = image.level_offset(level) + (std::size_t{y} * image.level_width(level) + x) * 4;
    return {image.bytes[at], image.bytes[at + 1], image.bytes[at + 2], image.bytes[at + 3]};
}

// A tile whose level l texel (c, r) holds (id, l, c, r).
inline ImageTile make_tile(std::uint32_t id, std::uint32_t width, std::uint32_t height, std::uint32_t levels,
                    std::uint32_t mask_words = 0) {
    ImageTile tile;
    tile.image = new_image_buffer(levels, width, height);
    auto bytes = tile.image.bytes.writable();
    for (std::uint32_t l = 0; l < levels; ++l) {
        for (std::uint32_t r = 0; r < tile.image.level_height(l); ++r) {
            for (std::uint32_t c = 0; c < tile.image.level_width(l); ++c) {
                const std::size_t at = tile.image.level_offset(l) + (std::size_t{r} * tile.image.level_width(l) + c) * 4;
                bytes[at] = static_cast<std::uint8_t>(id);
                bytes[at + 1] = static_cast<std::uint8_t>(l);
                bytes[at + 2] = static_cast<std::uint8_t>(c);
                bytes[at + 3] = static_cast<std::uint8_t>(r);
            }
        }
    }
    tile.image_width = width;
    tile.image_height = height;
    if (mask_words != 0) {
        tile.mask.words = utils::SharedArray<std::uint32_t>::zeroed(mask_words);
        std::fill(tile.mask.words.writable().begin(), tile.mask.words.writable().end(), 0xA5A5A5A5U);
        tile.mask.levels = 1;
        tile.mask.width = width;
        tile.mask.height = height;
        tile.mask.bits = 1;
        tile.mask.source_width = width;
        tile.mask.source_height = height;
    }
    return tile;
}

struct Tiles {
    std::map<std::uint64_t, ImageTile> tiles;  // by image key, tile index 0
    FindImageTile find() const {
        return [this](std::uint64_t key, std::uint64_t tile) -> std::optional<ImageTile> {
            const auto found = tiles.find(key);
            if (tile != 0 || found == tiles.end()) return std::nullopt;
            return found->second;
        };
    }
};

inline ImageItem tile_item(const Tiles& tiles, std::uint64_t key, std::uint64_t layer = 0, std::uint32_t order = 0) {
    const ImageBuffer& image = tiles.tiles.at(key).image;
    auto item = texel_item<ImageItem>(key, image.width, image.height, layer, order);
    item.image_key = key;
    return item;
}

inline ImageBuffer atlas_buffer(const AtlasImage& atlas) {
    return {atlas.pixels, atlas.texture.mip_level_count, atlas.texture.size.width, atlas.texture.size.height};
}

// Every index of the atlases' items, up to `end_index` after the last one, names a vertex whose
// (x, y) = (tile key, texel number) is the texel its rewritten (u, v) fall on.
inline void expect_atlas_vertices_sample_their_texels(const Tiles& tiles, std::span<const AtlasImage> atlases,
                                                      const gpu_assets::VitrelMesh<gpu_assets::ImageVertex>& mesh,
                                                      std::size_t end_index) {
    for (std::size_t a = 0; a < atlases.size(); ++a) {
        const ImageBuffer atlas = atlas_buffer(atlases[a]);
        const std::size_t end = a + 1 < atlases.size() ? atlases[a + 1].first_index : end_index;
        for (std::size_t i = atlases[a].first_index; i < end; ++i) {
            const gpu_assets::ImageVertex& v = mesh.vertices[mesh.indices[i]];
            const auto key = static_cast<std::uint64_t>(v.x);
            const auto width = tiles.tiles.at(key).image.width;
            const auto number = static_cast<std::uint32_t>(v.y);
            const auto x = static_cast<std::uint32_t>(v.u * static_cast<float>(atlas.width));
            const auto y = static_cast<std::uint32_t>(v.v * static_cast<float>(atlas.height));
            const Texel want{static_cast<std::uint8_t>(key), 0, static_cast<std::uint8_t>(number % width),
                             static_cast<std::uint8_t>(number / width)};
            ASSERT_EQ(texel_at(atlas, 0, x, y), want) << "tile " << key << " texel " << number;
        }
    }
}

}  // namespace qx::core::page_assets::testing
