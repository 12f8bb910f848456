/*
 * Packs image tiles into atlases, with their mip levels and masks, and sends the items drawn from
 * them as a mesh. pack_image_items looks up the tiles, sorts the run and hands walk_atlases three
 * callbacks. `open` and `place` record slots in `placements` and count mask words in `used`;
 * `close` passes both to pack_image_atlas, which fills the atlas and rewrites the items' vertices.
 * The tile table is shared throughout and loses a tile's entry once its texels are copied.
 */
#include "page_assets/image_meshes.hpp"

#include "page_assets/atlas_copy.hpp"
#include "page_assets/mask_header.hpp"
#include "page_assets/atlas_walk.hpp"

#include <algorithm>
#include <unordered_map>

namespace qx::core::page_assets {
namespace {

using tessellation::ImageItem;

// Without a tile the cell stays 0 x 0 and needs no mask words; cell_of then reports the item as
// having nothing to place.
struct ImageTileEntry {
    std::optional<ImageTile> tile;
    std::uint32_t cell_width = 0;
    std::uint32_t cell_height = 0;

    std::uint64_t mask_need() const { return tile ? mask_entry_words(tile->mask) : 0; }
};

using Key = std::pair<std::uint64_t, std::uint64_t>;
using TileEntries = std::unordered_map<Key, ImageTileEntry, AtlasKeyHash>;
using Placements = std::unordered_map<Key, ImageAtlasSlot, AtlasKeyHash>;

Key key_of(const ImageItem& item) { return {item.image_key, item.tile_index}; }

// The slot of a tile whose cell of placed size (w, h) lies at (x, y).
ImageAtlasSlot slot_at(std::uint32_t x, std::uint32_t y, const ImageTile& tile, std::uint32_t placed_width,
                       std::uint32_t placed_height, bool rotated, std::uint32_t mask_offset) {
    const std::uint32_t width = rotated ? tile.image.height : tile.image.width;
    const std::uint32_t height = rotated ? tile.image.width : tile.image.height;
    const std::uint32_t spare_x = placed_width - width;
    const std::uint32_t spare_y = placed_height - height;
    const AtlasSlot slot{x + spare_x / 2,     y + spare_y / 2,     width,
                         height,              spare_x / 2,         spare_y / 2,
                         spare_x - spare_x / 2, spare_y - spare_y / 2, std::uint8_t{rotated}};
    return {slot, tile.mask.bits == 0 ? gpu_assets::NO_MASK_INDEX : mask_offset};
}

std::uint32_t saturated(std::int64_t value) { return value < 0 ? 0 : static_cast<std::uint32_t>(value); }

// Fills one atlas from the items that share it. Several items may show the same tile: the first
// copies its texels and mask, and the later ones just have their vertices mapped.
void pack_image_atlas(std::uint32_t atlas_width, std::uint32_t atlas_height, std::uint64_t mask_words,
                      const Placements& placements, TileEntries& tiles, std::span<ImageItem> items, TexturedMeshParts& mesh) {
    utils::SharedArray<std::uint32_t> masks = new_mask_buffer(mask_words);
    ImageBuffer atlas = new_image_buffer(full_mip_level_count(atlas_width, atlas_height), atlas_width, atlas_height);
    for (ImageItem& item : items) {
        const auto placed = placements.find(key_of(item));
        QX_ASSERT(placed != placements.end(), "an image tile without its atlas slot");
        const AtlasSlot& slot = placed->second.slot;
        if (const auto found = tiles.find(key_of(item)); found != tiles.end()) {
            QX_ASSERT(found->second.tile.has_value(),
                      "While packing images, only geometries with a valid image should be rendered into the image "
                      "atlas");
            const ImageTile& tile = *found->second.tile;
            for (std::uint32_t level = 0; level < tile.image.mip_level_count; ++level) {
                const LevelPlacement at = level_placement(slot, atlas_width, atlas_height, level);
                if (slot.rotated == 0) {
                    copy_tile_level(tile.image, level, atlas, level, at.x, at.y);
                } else {
                    copy_image_transposed(tile.image, level, atlas, level, at.x, at.y);
                }
                // The placement is in atlas orientation, so the same call suits upright and
                // transposed tiles.
                extend_tile_edges(atlas, level, at.x, at.y, at.width, at.height, at.pads);
            }
            write_mask_header(tile.mask, tile.in_image(),
                              {slot.x, slot.y, slot.rotated != 0, atlas_width, atlas_height}, masks.writable(),
                              placed->second.mask_offset);
            // Erasing marks the tile as copied. It comes last because `tile` refers into this
            // entry. entry_of stops the program if asked for the tile after this, so items of one
            // tile must not be spread over two atlases.
            tiles.erase(found);
        }
        map_into_atlas(item.vertices, slot, atlas_width, atlas_height);
        for (gpu_assets::ImageVertex& vertex : item.vertices) vertex.mask_index = placed->second.mask_offset;
    }
    const auto [range_start, first_index] = push_atlas_items(mesh, items, true);
    mesh.atlases.push_back(image_atlas_image(std::move(atlas), std::move(masks), range_start,
                                             static_cast<std::uint32_t>(mesh.ranges.size()), first_index));
}

}  // namespace

// The spare texels a cell gets in each direction, both sides together: 0 for up to 2 levels, 1 for
// 3, 2 for 4, 4 for 5, 8 for 6 and 16 from 7 levels on.
std::uint32_t tile_margin(std::uint32_t levels) {
    const std::uint32_t shift = std::min<std::uint32_t>(levels > 2 ? levels - 2 : 0, 5);
    return (std::uint32_t{1} << shift) / 2;
}

// Level 2 of an atlas 256 wide has 64 columns. A slot at x = 20 with width 50 and pads of 4 starts
// there at column 20 * 64 / 256 = 5 and is 50 >> 2 = 12 wide. Its cell spans 16 to 74, scaled to 4
// to 18, which leaves a pad of 1 on each side.
LevelPlacement level_placement(const AtlasSlot& slot, std::uint32_t atlas_width, std::uint32_t atlas_height,
                               std::uint32_t level) {
    const std::int64_t mx = mip_size(atlas_width, level);
    const std::int64_t my = mip_size(atlas_height, level);
    const std::int64_t wa = atlas_width;
    const std::int64_t ha = atlas_height;
    const std::int64_t x = slot.x;
    const std::int64_t y = slot.y;
    const std::int64_t xi = std::min(mx - 1, x * mx / wa);
    const std::int64_t yi = std::min(my - 1, y * my / ha);
    const std::int64_t wi = std::min<std::int64_t>(mx, mip_size(slot.width, level));
    const std::int64_t hi = std::min<std::int64_t>(my, mip_size(slot.height, level));
    // Pads are measured from the scaled cell edges, not scaled themselves, so cells that touch in
    // level 0 round their common edge to the same texel. Rounding can make a difference negative,
    // hence the signed arithmetic and `saturated`.
    const EdgeMargins pads{
        saturated(xi - (x - slot.pad_left) * mx / wa),
        saturated(yi - (y - slot.pad_top) * my / ha),
        saturated((x + slot.width + slot.pad_right) * mx / wa - (xi + wi)),
        saturated((y + slot.height + slot.pad_bottom) * my / ha - (yi + hi)),
    };
    return {static_cast<std::uint32_t>(xi), static_cast<std::uint32_t>(yi), static_cast<std::uint32_t>(wi),
            static_cast<std::uint32_t>(hi), pads};
}

// The returned function shares ownership of the cache, which therefore lives at least as long as
// the function does.
FindImageTile image_cache_tiles(std::shared_ptr<const ImageCache> cache) {
    return [cache = std::move(cache)](std::uint64_t key, std::uint64_t tile) -> std::optional<ImageTile> {
        const auto found = cached_image_tile(*cache, key, tile);
        if (!found) return std::nullopt;
        // Returns a copy of the tile, as the guard that protects the original ends here.
        return *found;
    };
}

void pack_image_items(const capture::JobSettings& settings, const FindImageTile& find, std::span<ImageItem> run,
                      TexturedMeshParts& mesh) {
    const std::uint32_t max_width = settings.max_texture_width;
    const std::uint32_t max_height = settings.max_texture_height;
    // The limit is in bytes and masks are counted in 32-bit words, so 16 MiB allow 4,194,304
    // words.
    const std::uint64_t budget = settings.max_storage_buffer_size / 4;
    TileEntries tiles;
    for (const ImageItem& item : run) {
        ImageTileEntry entry;
        entry.tile = find(item.image_key, item.tile_index);
        if (entry.tile) {
            const std::uint32_t margin = tile_margin(entry.tile->image.mip_level_count);
            // A cell may not exceed the largest atlas, so a tile near the limit gives up margin:
            // with a limit of 4096 and a margin of 16, a width of 4090 leaves 6 spare texels and a
            // width of 4096 none.
            entry.cell_width = std::min(max_width, entry.tile->image.width + margin);
            entry.cell_height = std::min(max_height, entry.tile->image.height + margin);
        }
        tiles.insert_or_assign(key_of(item), std::move(entry));
    }
    const auto entry_of = [&](const ImageItem& item) -> const ImageTileEntry& {
        const auto found = tiles.find(key_of(item));
        QX_ASSERT(found != tiles.end(), "The `images` should already contain all images");
        return found->second;
    };
    const auto cell_of = [&](const ImageItem& item) {
        const ImageTileEntry& entry = entry_of(item);
        return AtlasCell{entry.tile.has_value(), entry.cell_width, entry.cell_height};
    };
    sort_for_atlas(run, key_of, cell_of);
    // Testing the front item alone relies on the sort putting items with a tile first. If it has
    // none, no atlas is made for the run.
    if (!run.empty() && entry_of(run.front()).tile) {
        Placements placements;
        std::uint64_t used = 0;  // mask words of the open atlas
        // The first tile of an atlas goes unrotated to the corner, with its mask at word 0.
        // Clearing `placements` drops the previous atlas's slots, so that atlas must be closed by
        // then.
        const auto open = [&](std::size_t i) {
            const ImageTileEntry& entry = entry_of(run[i]);
            placements.clear();
            placements[key_of(run[i])] = slot_at(0, 0, *entry.tile, entry.cell_width, entry.cell_height, false, 0);
            used = entry.mask_need();
        };
        const auto place = [&](std::size_t i, AtlasPackState& state) {
            const ImageTileEntry& entry = entry_of(run[i]);
            const std::uint64_t need = entry.mask_need();
            // Tested before place_atlas_rect, so a refusal for lack of mask space leaves the
            // packing state untouched. With a budget of 1000 words and 900 used, a mask of 200 is
            // refused, while a tile without a mask can still go in.
            if (need != 0 && used + need > budget) return false;  // 64-bit: never wraps
            const auto placed = place_atlas_rect(state, entry.cell_width, entry.cell_height);
            if (!placed) return false;
            // The mask starts at the count before its own words are added, so the masks lie back
            // to back in the buffer.
            placements[key_of(run[i])] = slot_at(placed->x, placed->y, *entry.tile, placed->width, placed->height,
                                                 placed->rotated, static_cast<std::uint32_t>(used));
            used += need;
            return true;
        };
        const auto close = [&](AtlasExtent size, std::size_t first, std::size_t end) {
            pack_image_atlas(size.width, size.height, used, placements, tiles, run.subspan(first, end - first), mesh);
        };
        walk_atlases(run, max_width, max_height, key_of, cell_of, open, place, close);
    }
}

void build_image_mesh(const PageJobContext& context, const FindImageTile& find, std::span<ImageItem> run,
                      std::uint64_t vertices, std::uint64_t indices) {
    TexturedMeshParts mesh{{vertices, indices}, {}, {}};
    pack_image_items(context.settings, find, run, mesh);
    auto built = std::move(mesh.builder).build();
    // The message is sent even when no item had a tile; its atlas list is then empty.
    context.send(document::loader::ImageMesh{std::move(mesh.atlases), std::move(mesh.ranges), std::move(built),
                                             context.page});
}

void build_image_meshes(const PageJobContext& context, const FindImageTile& find, std::vector<ImageItem> items) {
    // The callback holds `context` and `find` by reference, so it may run only while both are
    // alive.
    run_textured_mesh_job(context, std::move(items), [&](std::span<ImageItem> run, std::uint64_t v, std::uint64_t n) {
        build_image_mesh(context, find, run, v, n);
    });
}

}  // namespace qx::core::page_assets
