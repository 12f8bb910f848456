#include "page_assets/image_meshes.hpp"

#include "page_assets/atlas_copy.hpp"
#include "page_assets/atlas_packer.hpp"
#include "page_assets/mask_header.hpp"
#include "page_assets/mesh_runs.hpp"

#include <algorithm>
#include <unordered_map>

namespace qx::core::page_assets {
namespace {

using tessellation::ImageItem;
using Builder = gpu_assets::VitrelMeshBuilder<gpu_assets::ImageVertex>;

struct ImageTileEntry {
    std::optional<ImageTile> tile;
    std::uint32_t cell_width = 0;
    std::uint32_t cell_height = 0;

    std::uint32_t area() const { return tile ? cell_width * cell_height : 0; }
    std::uint64_t mask_need() const { return tile ? mask_entry_words(tile->mask) : 0; }
};

using Key = std::pair<std::uint64_t, std::uint64_t>;
struct KeyHash {
    std::size_t operator()(const Key& key) const {
        return std::hash<std::uint64_t>{}(key.first * 0x9E3779B97F4A7C15ULL ^ key.second);
    }
};
using TileEntries = std::unordered_map<Key, ImageTileEntry, KeyHash>;
using Placements = std::unordered_map<Key, ImageAtlasSlot, KeyHash>;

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

struct MeshParts {
    Builder builder;
    std::vector<document::DrawRange> ranges;
    std::vector<AtlasImage> atlases;
};

void pack_image_atlas(std::uint32_t atlas_width, std::uint32_t atlas_height, std::uint64_t mask_words,
                      const Placements& placements, TileEntries& tiles, std::span<ImageItem> items, MeshParts& mesh) {
    utils::SharedArray<std::uint32_t> masks = new_mask_buffer(mask_words);
    ImageBuffer atlas = new_image_buffer(full_mip_level_count(atlas_width, atlas_height), atlas_width, atlas_height);
    const float width = static_cast<float>(atlas_width);
    const float height = static_cast<float>(atlas_height);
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
                extend_tile_edges(atlas, level, at.x, at.y, at.width, at.height, at.pads);
            }
            write_mask_header(tile.mask, tile.in_image(),
                              {slot.x, slot.y, slot.rotated != 0, atlas_width, atlas_height}, masks.writable(),
                              placed->second.mask_offset);
            tiles.erase(found);
        }
        const float offset_u = static_cast<float>(slot.x) / width;
        const float offset_v = static_cast<float>(slot.y) / height;
        const float scale_u = static_cast<float>(slot.width) / width;
        const float scale_v = static_cast<float>(slot.height) / height;
        for (gpu_assets::ImageVertex& vertex : item.vertices) {
            const float u = slot.rotated ? vertex.v : vertex.u;
            const float v = slot.rotated ? vertex.u : vertex.v;
            vertex.u = u * scale_u + offset_u;
            vertex.v = v * scale_v + offset_v;
            vertex.mask_index = placed->second.mask_offset;
        }
    }
    sort_by_layer_and_order(items, true);
    const auto range_start = static_cast<std::uint32_t>(mesh.ranges.size());
    const auto first_index = static_cast<std::uint32_t>(mesh.builder.index_count());
    push_items_with_ranges(mesh.builder, std::span<const ImageItem>(items), mesh.ranges);
    mesh.atlases.push_back(image_atlas_image(std::move(atlas), std::move(masks), range_start,
                                             static_cast<std::uint32_t>(mesh.ranges.size()), first_index));
}

}  // namespace

std::uint32_t tile_margin(std::uint32_t levels) {
    const std::uint32_t shift = std::min<std::uint32_t>(levels > 2 ? levels - 2 : 0, 5);
    return (std::uint32_t{1} << shift) / 2;
}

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
    const EdgeMargins pads{
        saturated(xi - (x - slot.pad_left) * mx / wa),
        saturated(yi - (y - slot.pad_top) * my / ha),
        saturated((x + slot.width + slot.pad_right) * mx / wa - (xi + wi)),
        saturated((y + slot.height + slot.pad_bottom) * my / ha - (yi + hi)),
    };
    return {static_cast<std::uint32_t>(xi), static_cast<std::uint32_t>(yi), static_cast<std::uint32_t>(wi),
            static_cast<std::uint32_t>(hi), pads};
}

FindImageTile image_cache_tiles(std::shared_ptr<const ImageCache> cache) {
    return [cache = std::move(cache)](std::uint64_t key, std::uint64_t tile) -> std::optional<ImageTile> {
        const auto found = cached_image_tile(*cache, key, tile);
        if (!found) return std::nullopt;
        return *found;
    };
}

void build_image_mesh(const PageJobContext& context, const FindImageTile& find, std::span<ImageItem> run,
                      std::uint64_t vertices, std::uint64_t indices) {
    const std::uint32_t max_width = context.settings.max_texture_width;
    const std::uint32_t max_height = context.settings.max_texture_height;
    const std::uint64_t budget = context.settings.max_storage_buffer_size / 4;
    MeshParts mesh{Builder(vertices, indices), {}, {}};
    TileEntries tiles;
    for (const ImageItem& item : run) {
        ImageTileEntry entry;
        entry.tile = find(item.image_key, item.tile_index);
        if (entry.tile) {
            const std::uint32_t margin = tile_margin(entry.tile->image.mip_level_count);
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
    if (run.size() >= 2) {
        std::sort(run.begin(), run.end(), [&](const ImageItem& a, const ImageItem& b) {
            const ImageTileEntry& ea = entry_of(a);
            const ImageTileEntry& eb = entry_of(b);
            if (ea.area() != eb.area()) return ea.area() > eb.area();
            const auto skew = [](const ImageTileEntry& e) {
                return e.cell_width > e.cell_height ? e.cell_width - e.cell_height : e.cell_height - e.cell_width;
            };
            if (skew(ea) != skew(eb)) return skew(ea) < skew(eb);
            return key_of(a) < key_of(b);
        });
    }
    if (!run.empty() && entry_of(run.front()).tile) {
        Placements placements;
        AtlasPackState state;
        std::uint64_t used = 0;
        std::size_t start = 0;
        const auto open_atlas = [&](std::size_t i) {
            const ImageTileEntry& entry = entry_of(run[i]);
            state = start_atlas(max_width, max_height, entry.cell_width, entry.cell_height);
            placements.clear();
            placements[key_of(run[i])] = slot_at(0, 0, *entry.tile, entry.cell_width, entry.cell_height, false, 0);
            used = entry.mask_need();
            start = i;
        };
        open_atlas(0);
        for (std::size_t i = 1; i < run.size(); ++i) {
            if (key_of(run[i]) == key_of(run[i - 1])) continue;
            const ImageTileEntry& entry = entry_of(run[i]);
            if (!entry.tile) break;
            const std::uint64_t need = entry.mask_need();
            std::optional<AtlasPlacement> placed;
            if (need == 0 || used + need <= budget) {
                placed = place_atlas_rect(state, entry.cell_width, entry.cell_height);
            }
            if (!placed) {
                const AtlasExtent size = atlas_extent(state);
                pack_image_atlas(size.width, size.height, used, placements, tiles, run.subspan(start, i - start), mesh);
                open_atlas(i);
                continue;
            }
            placements[key_of(run[i])] = slot_at(placed->x, placed->y, *entry.tile, placed->width, placed->height,
                                                 placed->rotated, static_cast<std::uint32_t>(used));
            used += need;
        }
        const AtlasExtent size = atlas_extent(state);
        pack_image_atlas(size.width, size.height, used, placements, tiles, run.subspan(start), mesh);
    }
    auto built = std::move(mesh.builder).build();
    context.send(document::loader::ImageMesh{std::move(mesh.atlases), std::move(mesh.ranges), std::move(built),
                                             context.page});
}

void build_image_meshes(const PageJobContext& context, const FindImageTile& find, std::vector<ImageItem> items) {
    if (context.aborted()) return;
    const std::uint32_t limit = context.settings.max_mesh_buffer_size;
    split_oversized_items(items, limit, TRIANGLE_LIST);
    for_each_mesh_run(
        std::span(items), limit, [&] { return context.aborted(); },
        [&](std::span<ImageItem> run, std::uint64_t v, std::uint64_t n) { build_image_mesh(context, find, run, v, n); });
    context.count_done();
}

}  // namespace qx::core::page_assets
