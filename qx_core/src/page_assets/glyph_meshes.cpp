/*
 * Packs the distance-field images of a page's glyph quads into atlases and sends the resulting
 * meshes. The job is cut into runs; for each, pack_glyph_items first fetches the images through
 * the find callback, sorts the items and lets walk_atlases drive three callbacks: open starts an
 * atlas, place adds a glyph, close writes the pixels and pushes the quads. The callbacks share one
 * placement table, which describes just the atlas being filled.
 */
#include "page_assets/glyph_meshes.hpp"

#include "page_assets/atlas_copy.hpp"
#include "page_assets/atlas_walk.hpp"

#include <algorithm>
#include <unordered_map>

namespace qx::core::page_assets {
namespace {

using tessellation::GlyphItem;

// What the run knows of one glyph. Without an image the cell stays 0 by 0; otherwise the cell
// includes the gutter.
struct GlyphImageEntry {
    std::optional<ImageBuffer> image;
    std::uint32_t cell_width = 0;
    std::uint32_t cell_height = 0;
};

using Key = std::pair<std::uint64_t, std::int32_t>;
using GlyphImages = std::unordered_map<Key, GlyphImageEntry, AtlasKeyHash>;
using Placements = std::unordered_map<Key, AtlasSlot, AtlasKeyHash>;

Key key_of(const GlyphItem& item) { return {item.font_key, item.glyph_id}; }

// Describes the image as it lies in the atlas, so a rotated one swaps its sides, and the placed
// size must already be turned too. A 30 by 40 image in a 31 by 41 cell, rotated, is placed as 41
// by 31 and gives width 40, height 30 and a gutter of 1 each way.
AtlasSlot slot_at(std::uint32_t x, std::uint32_t y, const ImageBuffer& image, std::uint32_t placed_width,
                  std::uint32_t placed_height, bool rotated) {
    const std::uint32_t width = rotated ? image.height : image.width;
    const std::uint32_t height = rotated ? image.width : image.height;
    return {x, y, width, height, 0, 0, placed_width - width, placed_height - height, std::uint8_t{rotated}};
}

void pack_glyph_atlas(std::uint32_t atlas_width, std::uint32_t atlas_height, const Placements& placements,
                      GlyphImages& images, std::span<GlyphItem> items, TexturedMeshParts& mesh) {
    ImageBuffer atlas = new_image_buffer(1, atlas_width, atlas_height);
    for (GlyphItem& item : items) {
        const auto placed = placements.find(key_of(item));
        QX_ASSERT(placed != placements.end(), "a glyph without its atlas slot");
        const AtlasSlot& slot = placed->second;
        // The first item of a glyph copies the pixels and erases the image, so later items with
        // the same key skip to the mapping. After that entry_of would assert on this key, so the
        // items of one glyph must all fall in one atlas.
        if (const auto found = images.find(key_of(item)); found != images.end()) {
            QX_ASSERT(found->second.image.has_value(),
                      "While packing glyph images, only geometries with a valid image should be rendered into the "
                      "glyph atlas");
            const ImageBuffer& image = *found->second.image;
            if (slot.rotated == 0) {
                copy_image_at(image, atlas, slot.x, slot.y);
            } else {
                copy_image_transposed(image, 0, atlas, 0, slot.x, slot.y);
            }
            images.erase(found);
        }
        // Runs once for each item, repeated glyphs included, and before the push below, which
        // takes the vertices with their atlas coordinates.
        map_into_atlas(item.vertices, slot, atlas_width, atlas_height);
    }
    const auto [range_start, first_index] = push_atlas_items(mesh, items, false);
    // The range count is read after the push, so range_start and this end enclose the ranges of
    // this atlas.
    mesh.atlases.push_back(glyph_atlas_image(std::move(atlas), range_start,
                                             static_cast<std::uint32_t>(mesh.ranges.size()), first_index));
}

}  // namespace

// The function owns a share of the cache, so the entries live as long as any copy of it. A
// negative id wraps to 2^31 or more, which cache_glyph never stores, so it finds nothing.
FindGlyphImage glyph_cache_images(std::shared_ptr<const GlyphCache> cache) {
    return [cache = std::move(cache)](std::uint64_t font, std::int32_t glyph) -> std::optional<ImageBuffer> {
        const auto entry = find_cached_glyph(*cache, font, static_cast<std::uint32_t>(glyph));
        if (!entry) return std::nullopt;
        const auto* msdf = std::get_if<glyph_entry::Msdf>(&*entry);
        if (msdf == nullptr) return std::nullopt;
        // Returns its own ImageBuffer, so the pixels stay usable once the read guard goes at the
        // end of the call.
        return msdf->image;
    };
}

void pack_glyph_items(const capture::JobSettings& settings, const FindGlyphImage& find, std::span<GlyphItem> run,
                      TexturedMeshParts& mesh) {
    const std::uint32_t max_width = settings.max_texture_width;
    const std::uint32_t max_height = settings.max_texture_height;
    GlyphImages images;
    for (const GlyphItem& item : run) {
        GlyphImageEntry entry;
        entry.image = find(item.font_key, item.glyph_id);
        if (entry.image) {
            // One texel is added for the gutter unless the texture limit forbids it: with a limit
            // of 2048, a width of 40 gives a cell of 41, while 2048 stays 2048 and has no gutter.
            entry.cell_width = std::min(max_width, entry.image->width + 1);
            entry.cell_height = std::min(max_height, entry.image->height + 1);
        }
        images.insert_or_assign(key_of(item), std::move(entry));
    }
    const auto entry_of = [&](const GlyphItem& item) -> const GlyphImageEntry& {
        const auto found = images.find(key_of(item));
        QX_ASSERT(found != images.end(), "The `glyph_images` should already contain all glyph images");
        return found->second;
    };
    const auto cell_of = [&](const GlyphItem& item) {
        const GlyphImageEntry& entry = entry_of(item);
        return AtlasCell{entry.image.has_value(), entry.cell_width, entry.cell_height};
    };
    sort_for_atlas(run, key_of, cell_of);
    // Only the first item is tested, which relies on the sort putting items with an image in
    // front. If it has none, the run adds nothing to the mesh.
    if (!run.empty() && entry_of(run.front()).image) {
        Placements placements;
        const auto open = [&](std::size_t i) {
            const GlyphImageEntry& entry = entry_of(run[i]);
            // Slots of the previous atlas mean nothing in the new one, where this item takes the
            // origin.
            placements.clear();
            placements[key_of(run[i])] = slot_at(0, 0, *entry.image, entry.cell_width, entry.cell_height, false);
        };
        const auto place = [&](std::size_t i, AtlasPackState& state) {
            const GlyphImageEntry& entry = entry_of(run[i]);
            const auto placed = place_atlas_rect(state, entry.cell_width, entry.cell_height);
            // False leaves the placements as they were, so the atlas can still be closed with the
            // items it already holds.
            if (!placed) return false;
            placements[key_of(run[i])] =
                slot_at(placed->x, placed->y, *entry.image, placed->width, placed->height, placed->rotated);
            return true;
        };
        // The range is half open: first 10 and end 25 hand over 15 items, starting with item 10.
        const auto close = [&](AtlasExtent size, std::size_t first, std::size_t end) {
            pack_glyph_atlas(size.width, size.height, placements, images, run.subspan(first, end - first), mesh);
        };
        walk_atlases(run, max_width, max_height, key_of, cell_of, open, place, close);
    }
}

// Packing must come before build(), which uses up the builder. The message goes out even when no
// glyph of the run had an image.
void build_glyph_mesh(const PageJobContext& context, const FindGlyphImage& find, std::span<GlyphItem> run,
                      std::uint64_t vertices, std::uint64_t indices) {
    TexturedMeshParts mesh{{vertices, indices}, {}, {}};
    pack_glyph_items(context.settings, find, run, mesh);
    auto built = std::move(mesh.builder).build();
    context.send(document::loader::GlyphMesh{std::move(mesh.atlases), std::move(mesh.ranges), std::move(built),
                                             context.page});
}

void build_glyph_meshes(const PageJobContext& context, const FindGlyphImage& find, std::vector<GlyphItem> items) {
    // The lambda borrows the context and the callback, so it must not be kept beyond this call.
    run_textured_mesh_job(context, std::move(items), [&](std::span<GlyphItem> run, std::uint64_t v, std::uint64_t n) {
        build_glyph_mesh(context, find, run, v, n);
    });
}

}  // namespace qx::core::page_assets
