#pragma once
// Cutting a page's list of geometry items into meshes that fit the GPU's mesh buffer limit, and
// filling one mesh with its items and draw ranges. Shared by the colour, glyph and image jobs.
//
// Items are the tessellation records (OpaqueGeometry, GlyphItem, ImageItem): `vertices`,
// `indices` counted from the item's own first vertex, `layer` and `order`. A run is sized at 28
// bytes per vertex (the ImageVertex size, for colour meshes too) and 4 per index. An item that
// exceeds the limit by itself is first split at primitive boundaries into pieces that fit, so
// that no mesh goes beyond what the device can create.

#include "gpu_assets/mesh.hpp"
#include "qx_base/panic.hpp"

#include <algorithm>
#include <cstdint>
#include <limits>
#include <span>
#include <utility>
#include <vector>

namespace qx::core::page_assets {

inline constexpr std::uint64_t RUN_VERTEX_BYTES = 28;
inline constexpr std::uint64_t RUN_INDEX_BYTES = 4;

// Indices per primitive: triangle lists for fills, images and glyphs, line lists for strokes.
inline constexpr std::uint32_t TRIANGLE_LIST = 3;
inline constexpr std::uint32_t LINE_LIST = 2;

inline std::uint64_t run_bytes(std::uint64_t vertices, std::uint64_t indices) {
    return RUN_VERTEX_BYTES * vertices + RUN_INDEX_BYTES * indices;
}

// The items of `items` whose size exceeds `limit` replaced, in place, by pieces of whole
// primitives (`primitive` indices each; a trailing partial primitive stays with the last piece),
// each with the vertices it uses in first-use order and its indices counted from them. A piece
// takes primitives while it fits, and at least one. Every other field is copied from the item.
template <class Item>
void split_oversized_items(std::vector<Item>& items, std::uint32_t limit, std::uint32_t primitive) {
    const auto oversized = [&](const Item& item) { return run_bytes(item.vertices.size(), item.indices.size()) > limit; };
    if (std::none_of(items.begin(), items.end(), oversized)) return;
    std::vector<Item> out;
    out.reserve(items.size());
    constexpr std::uint32_t UNSEEN = std::numeric_limits<std::uint32_t>::max();
    std::vector<std::uint32_t> remap;
    for (Item& item : items) {
        if (!oversized(item) || item.indices.empty()) {
            out.push_back(std::move(item));
            continue;
        }
        auto vertices = std::move(item.vertices);
        auto indices = std::move(item.indices);
        item.vertices.clear();
        item.indices.clear();
        remap.assign(vertices.size(), UNSEEN);
        std::size_t next = 0;
        while (next < indices.size()) {
            Item piece = item;  // every field but the two lists, which are empty
            while (next < indices.size()) {
                const std::size_t count = indices.size() - next < 2 * std::size_t{primitive}
                                              ? indices.size() - next
                                              : primitive;  // a trailing partial primitive joins the last
                std::size_t fresh = 0;
                for (std::size_t k = 0; k < count; ++k) {
                    const std::uint32_t index = indices[next + k];
                    QX_ASSERT(index < vertices.size(), "index {} of an item of {} vertices", index, vertices.size());
                    if (remap[index] == UNSEEN) ++fresh;
                }
                const bool first = piece.indices.empty();
                if (!first && run_bytes(piece.vertices.size() + fresh, piece.indices.size() + count) > limit) break;
                for (std::size_t k = 0; k < count; ++k) {
                    const std::uint32_t index = indices[next + k];
                    if (remap[index] == UNSEEN) {
                        remap[index] = static_cast<std::uint32_t>(piece.vertices.size());
                        piece.vertices.push_back(vertices[index]);
                    }
                    piece.indices.push_back(remap[index]);
                }
                next += count;
            }
            for (std::size_t k = next - piece.indices.size(); k < next; ++k) remap[indices[k]] = UNSEEN;
            out.push_back(std::move(piece));
        }
    }
    items = std::move(out);
}

// Calls build(run, vertex count, index count) for each mesh run of `items` in list order: an item
// joins the open run while the run, with it, stays within `limit` bytes (an item alone always
// opens one). `aborted()` is asked before every run is built; once it answers true no further run
// is built.
template <class Item, class Aborted, class Build>
void for_each_mesh_run(std::span<Item> items, std::uint32_t limit, Aborted&& aborted, Build&& build) {
    std::size_t start = 0;
    std::uint64_t run_vertices = 0;
    std::uint64_t run_indices = 0;
    for (std::size_t i = 0; i < items.size(); ++i) {
        // An item without vertices or without indices pushes nothing, so it weighs nothing.
        const bool pushes = !items[i].vertices.empty() && !items[i].indices.empty();
        const std::uint64_t v = pushes ? items[i].vertices.size() : 0;
        const std::uint64_t n = pushes ? items[i].indices.size() : 0;
        if (run_vertices + run_indices == 0 || run_bytes(run_vertices + v, run_indices + n) <= limit) {
            run_vertices += v;
            run_indices += n;
            continue;
        }
        if (aborted()) return;
        build(items.subspan(start, i - start), run_vertices, run_indices);
        start = i;
        run_vertices = v;
        run_indices = n;
    }
    if (run_vertices + run_indices != 0 && !aborted()) {
        build(items.subspan(start), run_vertices, run_indices);
    }
}

// Pushes `items` into `builder` in order and extends `ranges` (DrawRange: layer, index count): a
// new range whenever the layer changes after indices were added, none of zero indices.
template <class Vertex, class Item, class Range>
void push_items_with_ranges(gpu_assets::VitrelMeshBuilder<Vertex>& builder, std::span<const Item> items,
                            std::vector<Range>& ranges) {
    if (items.empty()) return;
    std::uint64_t key = items.front().layer;
    std::size_t start = builder.index_count();
    for (const Item& item : items) {
        if (item.layer != key) {
            const auto count = static_cast<std::uint32_t>(builder.index_count() - start);
            if (count != 0) {
                ranges.push_back({key, count});
                start = builder.index_count();
            }
            key = item.layer;
        }
        builder.push(std::span(item.vertices), std::span(item.indices));
    }
    const auto count = static_cast<std::uint32_t>(builder.index_count() - start);
    if (count != 0) ranges.push_back({key, count});
}

// Sorts by (layer, order), ascending or descending; equal keys end in any order.
template <class Item>
void sort_by_layer_and_order(std::span<Item> items, bool descending) {
    if (items.size() < 2) return;
    std::sort(items.begin(), items.end(), [descending](const Item& a, const Item& b) {
        const auto ka = std::pair(a.layer, a.order);
        const auto kb = std::pair(b.layer, b.order);
        return descending ? kb < ka : ka < kb;
    });
}

}  // namespace qx::core::page_assets
