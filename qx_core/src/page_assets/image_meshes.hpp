#pragma once
// The image-mesh job of a page: its tile quads cut into mesh runs; for each mesh the distinct tiles
// are packed into mip-mapped image atlases with clamp-to-edge margins on every level, their masks
// go with 8-word headers into one mask buffer per atlas (within the storage-buffer limit), the
// quads' texture coordinates are rewritten into atlas space with the mask position in every
// vertex, and the mesh goes out with its draw ranges and atlases (loader message ImageMesh).

#include "page_assets/glyph_meshes.hpp"
#include "page_assets/image_cache.hpp"
#include "page_assets/image_tile.hpp"

#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace qx::core::page_assets {

// A tile's atlas slot with where its mask entry begins in the atlas's mask words.
struct ImageAtlasSlot {
    AtlasSlot slot;
    std::uint32_t mask_offset = gpu_assets::NO_MASK_INDEX;

    bool operator==(const ImageAtlasSlot&) const = default;
};

// Tile `tile` of the cached image `key` (sharing its arrays), or none when the image has no data.
using FindImageTile = std::function<std::optional<ImageTile>(std::uint64_t key, std::uint64_t tile)>;

// Reads tiles from the load's image cache, one read guard at a time.
FindImageTile image_cache_tiles(std::shared_ptr<const ImageCache> cache);

// The margin of a tile of `levels` mip levels, on both sides together: 2^min(max(levels − 2, 0), 5) / 2.
std::uint32_t tile_margin(std::uint32_t levels);

// Where a tile placed at (x, y) with pads lands on mip level `level` of a Wa × Ha atlas.
struct LevelPlacement {
    std::uint32_t x = 0;
    std::uint32_t y = 0;
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    EdgeMargins pads;

    friend bool operator==(const LevelPlacement& a, const LevelPlacement& b) {
        return a.x == b.x && a.y == b.y && a.width == b.width && a.height == b.height && a.pads.left == b.pads.left &&
               a.pads.top == b.pads.top && a.pads.right == b.pads.right && a.pads.bottom == b.pads.bottom;
    }
};
LevelPlacement level_placement(const AtlasSlot& slot, std::uint32_t atlas_width, std::uint32_t atlas_height,
                               std::uint32_t level);

void build_image_meshes(const PageJobContext& context, const FindImageTile& find,
                        std::vector<tessellation::ImageItem> items);

// Packs the tiles of `run` into mip-mapped atlases appended to `mesh` (a new one whenever the
// texture limits or the mask budget are reached), rewrites the items' texture coordinates and mask
// indices and pushes them, sorted by (layer, order) descending within each atlas, with their draw
// ranges into `mesh.builder`.
void pack_image_items(const capture::JobSettings& settings, const FindImageTile& find,
                      std::span<tessellation::ImageItem> run, TexturedMeshParts& mesh);

void build_image_mesh(const PageJobContext& context, const FindImageTile& find,
                      std::span<tessellation::ImageItem> run, std::uint64_t vertices, std::uint64_t indices);

}  // namespace qx::core::page_assets
