#pragma once
// The walk that the glyph and image mesh builders share: a run's items sorted largest cell first,
// then fed to the packer, a new atlas started whenever it answers full; and the job body that
// cuts a page's items into mesh runs.

#include "page_assets/atlas_image.hpp"
#include "page_assets/atlas_packer.hpp"
#include "page_assets/mesh_runs.hpp"
#include "page_assets/page_job.hpp"

#include <algorithm>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace qx::core::page_assets {

// Where an item's texels went in its atlas. (x, y) is the stored image's top-left texel; width and
// height are its stored size (swapped when rotated); the pads are the texels of the cell around it.
struct AtlasSlot {
    std::uint32_t x = 0;
    std::uint32_t y = 0;
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::uint32_t pad_left = 0;
    std::uint32_t pad_top = 0;
    std::uint32_t pad_right = 0;
    std::uint32_t pad_bottom = 0;
    std::uint8_t rotated = 0;

    bool operator==(const AtlasSlot&) const = default;
};

// A textured mesh in the making: its builder, draw ranges and atlases.
struct TexturedMeshParts {
    gpu_assets::VitrelMeshBuilder<gpu_assets::ImageVertex> builder;
    std::vector<document::DrawRange> ranges;
    std::vector<AtlasImage> atlases;
};

// Hash of the (u64, 32- or 64-bit) keys of glyphs and tiles.
struct AtlasKeyHash {
    template <class Second>
    std::size_t operator()(const std::pair<std::uint64_t, Second>& key) const {
        return std::hash<std::uint64_t>{}(key.first * 0x9E3779B97F4A7C15ULL ^ static_cast<std::uint64_t>(key.second));
    }
};

// Rewrites texture coordinates that span an image into the image's slot of a width × height atlas:
// (u, v), or (v, u) when rotated, times the stored size over the atlas size, plus the position
// over the atlas size (f32, multiply then add).
inline void map_into_atlas(std::span<gpu_assets::ImageVertex> vertices, const AtlasSlot& slot, std::uint32_t width,
                           std::uint32_t height) {
    const float w = static_cast<float>(width);
    const float h = static_cast<float>(height);
    const float offset_u = static_cast<float>(slot.x) / w;
    const float offset_v = static_cast<float>(slot.y) / h;
    const float scale_u = static_cast<float>(slot.width) / w;
    const float scale_v = static_cast<float>(slot.height) / h;
    for (gpu_assets::ImageVertex& vertex : vertices) {
        const float u = slot.rotated ? vertex.v : vertex.u;
        const float v = slot.rotated ? vertex.u : vertex.v;
        vertex.u = u * scale_u + offset_u;
        vertex.v = v * scale_v + offset_v;
    }
}

// Sorts an atlas's items by (layer, order) and pushes them with their draw ranges; returns the
// first draw range and the first index of the atlas.
template <class Item>
std::pair<std::uint32_t, std::uint32_t> push_atlas_items(TexturedMeshParts& mesh, std::span<Item> items,
                                                          bool descending) {
    sort_by_layer_and_order(items, descending);
    const auto range_start = static_cast<std::uint32_t>(mesh.ranges.size());
    const auto first_index = static_cast<std::uint32_t>(mesh.builder.index_count());
    push_items_with_ranges(mesh.builder, std::span<const Item>(items), mesh.ranges);
    return {range_start, first_index};
}

// The cell an item's image needs in an atlas; an item without image has none (area 0).
struct AtlasCell {
    bool present = false;
    std::uint32_t width = 0;
    std::uint32_t height = 0;

    std::uint32_t area() const { return present ? width * height : 0; }
    std::uint32_t skew() const { return width > height ? width - height : height - width; }
};

// Sorts by cell area descending, then |width − height| ascending, then key ascending.
template <class Item, class KeyOf, class CellOf>
void sort_for_atlas(std::span<Item> run, KeyOf key_of, CellOf cell_of) {
    if (run.size() < 2) return;
    std::sort(run.begin(), run.end(), [&](const Item& a, const Item& b) {
        const AtlasCell ca = cell_of(a);
        const AtlasCell cb = cell_of(b);
        if (ca.area() != cb.area()) return ca.area() > cb.area();
        if (ca.skew() != cb.skew()) return ca.skew() < cb.skew();
        return key_of(a) < key_of(b);
    });
}

// Walks a sorted run whose first item has an image: open(i) starts an atlas with item i at the
// origin; place(i, state) records item i and returns true, or answers full with false; close(
// extent, first, end) finishes the atlas of items [first, end). Equal keys are adjacent and placed
// once; the walk stops at the first item without an image (which stays in the last atlas).
template <class Item, class KeyOf, class CellOf, class Open, class Place, class Close>
void walk_atlases(std::span<Item> run, std::uint32_t max_width, std::uint32_t max_height, KeyOf key_of,
                  CellOf cell_of, Open open, Place place, Close close) {
    const auto start = [&](std::size_t i) {
        const AtlasCell cell = cell_of(run[i]);
        open(i);
        return start_atlas(max_width, max_height, cell.width, cell.height);
    };
    AtlasPackState state = start(0);
    std::size_t first = 0;
    for (std::size_t i = 1; i < run.size(); ++i) {
        if (key_of(run[i]) == key_of(run[i - 1])) continue;
        if (!cell_of(run[i]).present) break;
        if (place(i, state)) continue;
        close(atlas_extent(state), first, i);
        state = start(i);
        first = i;
    }
    close(atlas_extent(state), first, run.size());
}

// The mesh job body: nothing when the load is cancelled at the start; otherwise build(run,
// vertices, indices) for each mesh run of the items (oversized items split into triangles) and one
// count in the page's post_done.
template <class Item, class Build>
void run_textured_mesh_job(const PageJobContext& context, std::vector<Item> items, Build build) {
    if (context.aborted()) return;
    const std::uint32_t limit = context.settings.max_mesh_buffer_size;
    split_oversized_items(items, limit, TRIANGLE_LIST);
    for_each_mesh_run(std::span(items), limit, [&] { return context.aborted(); }, build);
    context.count_done();
}

}  // namespace qx::core::page_assets
