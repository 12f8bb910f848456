/*
 * Turns one drawn image into clipped, textured triangles. add_image gets the image into the cache,
 * copies its tile rectangles out under the read guard and releases the guard; then quad_geometry
 * maps each tile's part of the unit square to the page and clips it. The records hold the image
 * key and tile index instead of pixels, so the index must stay the tile's position in the cached
 * list.
 */
#include "page_assets/image_geometry.hpp"

#include "page_assets/cached_image_builder.hpp"
#include "page_assets/clipped_quad.hpp"

#include <algorithm>
#include <optional>

namespace qx::core::page_assets {
namespace {

// A tile's place in its image.
struct TileRect {
    std::uint32_t x, y, width, height;
};

// Texture space of one quad: the image's unit square part it shows.
struct QuadSpan {
    // Corners as fractions of the whole image, followed by the extent in each direction.
    float u0, v0, u1, v1, du, dv;
};

// What the tiles of one command have in common. It holds references to add_image's arguments, so
// it must not outlive that call.
struct QuadContext {
    const tess::ClipState& clip;
    const capture::command::Image& command;
    const tess::Matrix& inverse;
    std::uint32_t order;
    std::uint64_t layer;
    std::uint64_t image_key;
    bool transparent;
    tess::Arena& arena;
};

// Gives nothing when clipping leaves no quad. The corners go round the quad, from (u0, v0) by way
// of (u1, v0) and (u1, v1) to (u0, v1), not row by row.
std::optional<ImageGeometry> quad_geometry(const QuadContext& context, const QuadSpan& span,
                                           std::uint64_t tile_index) {
    const tess::Matrix& m = context.command.matrix;
    // The colour is packed with a full alpha of 255; the command's own alpha travels separately in
    // the record.
    const auto& rgb = context.command.color;
    const TexturedQuad quad{
        .corners = {m.map({span.u0, span.v0}), m.map({span.u1, span.v0}), m.map({span.u1, span.v1}),
                    m.map({span.u0, span.v1})},
        .inverse = context.inverse,
        .texture_origin = {span.u0, span.v0},
        .texture_size = {span.du, span.dv},
        .color = gpu_assets::pack_color(rgb[0], rgb[1], rgb[2], 255),
        .order = context.order,
    };
    std::optional<ClippedQuad> clipped = clip_textured_quad(context.clip, quad, context.arena);
    if (!clipped) {
        return std::nullopt;
    }
    return ImageGeometry{.vertices = std::move(clipped->vertices),
                         .indices = std::move(clipped->indices),
                         .layer = context.layer,
                         .order = context.order,
                         .image_key = context.image_key,
                         .tile_index = tile_index,
                         .bounds = clipped->bounds,
                         .alpha = context.command.alpha,
                         .transparent = context.transparent};
}

}  // namespace

void add_image(std::vector<ImageGeometry>& out, const tess::ClipState& clip, const capture::command::Image& command,
               std::uint32_t order, std::uint64_t layer, const tess::Matrix& inverse, ImageCache& cache,
               tess::Arena& arena) {
    // Has to come before the lookup below, which expects the converted image under the returned
    // key.
    const std::uint64_t key = cache_library_image(cache, command.image, command.is_mask != 0, command.color_params);
    std::vector<TileRect> tiles;
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::uint8_t transparency = 0;
    {
        // The guard lives in this block alone: sizes and rectangles are copied so that the shard
        // is unlocked before the clipping work starts.
        const ReadGuard<CachedImage> cached = find_cached_image(cache, key);
        if (!cached || cached->transparency == NO_IMAGE) {
            return;
        }
        width = cached->image_width;
        height = cached->image_height;
        transparency = cached->transparency;
        tiles.reserve(cached->tiles.size());
        for (const ImageTile& tile : cached->tiles) {
            tiles.push_back({tile.x, tile.y, tile.image.width, tile.image.height});
        }
    }
    // NO_IMAGE has already returned above, so 1 is the value left to test for here. An alpha of 1
    // or more does not make the image transparent by itself.
    const bool transparent = (1.0F > command.alpha) || transparency == 1;
    const QuadContext context{clip, command, inverse, order, layer, key, transparent, arena};
    // A lone tile that covers the image takes the unit square as it is, without divisions. A lone
    // tile smaller than the image goes through the loop.
    if (tiles.size() == 1 && tiles[0].width == width && tiles[0].height == height) {
        if (auto geometry = quad_geometry(context, {0, 0, 1, 1, 1, 1}, 0)) {
            out.push_back(std::move(*geometry));
        }
        return;
    }
    const float w = static_cast<float>(width);
    const float h = static_cast<float>(height);
    // In an image 3000 texels wide, a tile at x = 2048 with width 952 gets u0 = 0.683, u1 = 1 and
    // du = 0.317. Where two tiles touch, the right edge of one and the left edge of the next
    // divide the same integer by w, so they get the same float and leave no seam. The sums use 64
    // bits so that they cannot wrap.
    for (std::uint64_t index = 0; index < tiles.size(); ++index) {
        const TileRect& t = tiles[index];
        const QuadSpan span{static_cast<float>(t.x) / w,
                            static_cast<float>(t.y) / h,
                            static_cast<float>(std::uint64_t{t.x} + t.width) / w,
                            static_cast<float>(std::uint64_t{t.y} + t.height) / h,
                            static_cast<float>(t.width) / w,
                            static_cast<float>(t.height) / h};
        if (auto geometry = quad_geometry(context, span, index)) {
            out.push_back(std::move(*geometry));
        }
    }
}

}  // namespace qx::core::page_assets
