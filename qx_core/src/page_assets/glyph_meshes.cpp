#include "page_assets/glyph_meshes.hpp"

#include "page_assets/atlas_copy.hpp"
#include "page_assets/atlas_packer.hpp"
#include "page_assets/mesh_runs.hpp"

#include <algorithm>
#include <unordered_map>

namespace qx::core::page_assets {
namespace {

using tessellation::GlyphItem;
using Builder = gpu_assets::VitrelMeshBuilder<gpu_assets::ImageVertex>;

struct GlyphImageEntry {
    std::optional<ImageBuffer> image;
    std::uint32_t cell_width = 0;
    std::uint32_t cell_height = 0;

    std::uint32_t area() const { return image ? cell_width * cell_height : 0; }
};

using Key = std::pair<std::uint64_t, std::int32_t>;
struct KeyHash {
    std::size_t operator()(const Key& key) const {
        return std::hash<std::uint64_t>{}(key.first * 0x9E3779B97F4A7C15ULL ^ static_cast<std::uint32_t>(key.second));
    }
};
using GlyphImages = std::unordered_map<Key, GlyphImageEntry, KeyHash>;
using Placements = std::unordered_map<Key, AtlasSlot, KeyHash>;

Key key_of(const GlyphItem& item) { return {item.font_key, item.glyph_id}; }

AtlasSlot slot_at(std::uint32_t x, std::uint32_t y, const ImageBuffer& image, std::uint32_t placed_width,
                  std::uint32_t placed_height, bool rotated) {
    const std::uint32_t width = rotated ? image.height : image.width;
    const std::uint32_t height = rotated ? image.width : image.height;
    return {x, y, width, height, 0, 0, placed_width - width, placed_height - height, std::uint8_t{rotated}};
}

struct MeshParts {
    Builder builder;
    std::vector<document::DrawRange> ranges;
    std::vector<AtlasImage> atlases;
};

void pack_glyph_atlas(std::uint32_t atlas_width, std::uint32_t atlas_height, const Placements& placements,
                      GlyphImages& images, std::span<GlyphItem> items, MeshParts& mesh) {
    ImageBuffer atlas = new_image_buffer(1, atlas_width, atlas_height);
    const float width = static_cast<float>(atlas_width);
    const float height = static_cast<float>(atlas_height);
    for (GlyphItem& item : items) {
        const auto placed = placements.find(key_of(item));
        QX_ASSERT(placed != placements.end(), "a glyph without its atlas slot");
        const AtlasSlot& slot = placed->second;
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
        const float offset_u = static_cast<float>(slot.x) / width;
        const float offset_v = static_cast<float>(slot.y) / height;
        const float scale_u = static_cast<float>(slot.width) / width;
        const float scale_v = static_cast<float>(slot.height) / height;
        for (gpu_assets::ImageVertex& vertex : item.vertices) {
            const float u = slot.rotated ? vertex.v : vertex.u;
            const float v = slot.rotated ? vertex.u : vertex.v;
            vertex.u = u * scale_u + offset_u;
            vertex.v = v * scale_v + offset_v;
        }
    }
    sort_by_layer_and_order(items, false);
    const auto range_start = static_cast<std::uint32_t>(mesh.ranges.size());
    const auto first_index = static_cast<std::uint32_t>(mesh.builder.index_count());
    push_items_with_ranges(mesh.builder, std::span<const GlyphItem>(items), mesh.ranges);
    mesh.atlases.push_back(glyph_atlas_image(std::move(atlas), range_start,
                                             static_cast<std::uint32_t>(mesh.ranges.size()), first_index));
}

}  // namespace

FindGlyphImage glyph_cache_images(std::shared_ptr<const GlyphCache> cache) {
    return [cache = std::move(cache)](std::uint64_t font, std::int32_t glyph) -> std::optional<ImageBuffer> {
        const auto entry = find_cached_glyph(*cache, font, static_cast<std::uint32_t>(glyph));
        if (!entry) return std::nullopt;
        const auto* msdf = std::get_if<glyph_entry::Msdf>(&*entry);
        if (msdf == nullptr) return std::nullopt;
        return msdf->image;
    };
}

void build_glyph_mesh(const PageJobContext& context, const FindGlyphImage& find, std::span<GlyphItem> run,
                      std::uint64_t vertices, std::uint64_t indices) {
    const std::uint32_t max_width = context.settings.max_texture_width;
    const std::uint32_t max_height = context.settings.max_texture_height;
    MeshParts mesh{Builder(vertices, indices), {}, {}};
    GlyphImages images;
    for (const GlyphItem& item : run) {
        GlyphImageEntry entry;
        entry.image = find(item.font_key, item.glyph_id);
        if (entry.image) {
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
    if (run.size() >= 2) {
        std::sort(run.begin(), run.end(), [&](const GlyphItem& a, const GlyphItem& b) {
            const GlyphImageEntry& ea = entry_of(a);
            const GlyphImageEntry& eb = entry_of(b);
            if (ea.area() != eb.area()) return ea.area() > eb.area();
            const auto skew = [](const GlyphImageEntry& e) {
                return e.cell_width > e.cell_height ? e.cell_width - e.cell_height : e.cell_height - e.cell_width;
            };
            if (skew(ea) != skew(eb)) return skew(ea) < skew(eb);
            return key_of(a) < key_of(b);
        });
    }
    if (!run.empty() && entry_of(run.front()).image) {
        const GlyphImageEntry& first = entry_of(run.front());
        AtlasPackState state = start_atlas(max_width, max_height, first.cell_width, first.cell_height);
        Placements placements;
        placements[key_of(run.front())] =
            slot_at(0, 0, *first.image, first.cell_width, first.cell_height, false);
        std::size_t start = 0;
        for (std::size_t i = 1; i < run.size(); ++i) {
            if (key_of(run[i]) == key_of(run[i - 1])) continue;
            const GlyphImageEntry& entry = entry_of(run[i]);
            if (!entry.image) break;
            const auto placed = place_atlas_rect(state, entry.cell_width, entry.cell_height);
            if (!placed) {
                const AtlasExtent size = atlas_extent(state);
                pack_glyph_atlas(size.width, size.height, placements, images, run.subspan(start, i - start), mesh);
                state = start_atlas(max_width, max_height, entry.cell_width, entry.cell_height);
                placements.clear();
                placements[key_of(run[i])] = slot_at(0, 0, *entry.image, entry.cell_width, entry.cell_height, false);
                start = i;
                continue;
            }
            placements[key_of(run[i])] =
                slot_at(placed->x, placed->y, *entry.image, placed->width, placed->height, placed->rotated);
        }
        const AtlasExtent size = atlas_extent(state);
        pack_glyph_atlas(size.width, size.height, placements, images, run.subspan(start), mesh);
    }
    auto built = std::move(mesh.builder).build();
    context.send(document::loader::GlyphMesh{std::move(mesh.atlases), std::move(mesh.ranges), std::move(built),
                                             context.page});
}

void build_glyph_meshes(const PageJobContext& context, const FindGlyphImage& find, std::vector<GlyphItem> items) {
    if (context.aborted()) return;
    const std::uint32_t limit = context.settings.max_mesh_buffer_size;
    split_oversized_items(items, limit, TRIANGLE_LIST);
    for_each_mesh_run(
        std::span(items), limit, [&] { return context.aborted(); },
        [&](std::span<GlyphItem> run, std::uint64_t v, std::uint64_t n) { build_glyph_mesh(context, find, run, v, n); });
    context.count_done();
}

}  // namespace qx::core::page_assets
