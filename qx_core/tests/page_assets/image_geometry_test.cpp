#include "page_assets/image_geometry.hpp"
#include "qx_mupdf/context.hpp"
#include "qx_tess/tess_edge.hpp"

#include <mupdf/fitz.h>

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <vector>

namespace qx::core::page_assets {
namespace {

using gpu_assets::ImageVertex;

// An RGB image of w × h pixels of one grey.
fz_image* grey_image(int w, int h) {
    fz_context* ctx = mupdf::thread_context();
    fz_pixmap* pixmap = fz_new_pixmap(ctx, fz_device_rgb(ctx), w, h, nullptr, 0);
    fz_clear_pixmap_with_value(ctx, pixmap, 128);
    fz_image* image = fz_new_image_from_pixmap(ctx, pixmap, nullptr);
    fz_drop_pixmap(ctx, pixmap);
    return image;
}

struct Scene {
    tess::Arena arena = tess::Arena::with_chunk(1 << 16);
    tess::ClipState clip;  // no clip polygon: everything is inside
    capture::command::Image command;
    tess::Matrix inverse;

    // The image's unit square drawn as the page rectangle (x, y, x + w, y + h); w, h powers of 2.
    Scene(fz_image* image, float x, float y, float w, float h, float alpha) {
        command.image = image;
        command.matrix = tess::Matrix{w, 0, 0, h, x, y};
        command.alpha = alpha;
        command.color = {255, 255, 255};
        inverse = tess::Matrix{1 / w, 0, 0, 1 / h, -x / w, -y / h};
    }
    void clip_to(float x0, float y0, float x1, float y1) {
        clip = tess::ClipState(arena);
        clip.solid.rules.push(tess::WindingRule{tess::nonzero_rule, 0, 1, 0});
        const std::array<tess::Point, 4> rect{{{x0, y0}, {x1, y0}, {x1, y1}, {x0, y1}}};
        tess::SolidTessellator::add_contour(clip.solid, rect, 0);
    }
    std::vector<ImageGeometry> draw(ImageCache& cache, std::uint32_t order = 7) {
        std::vector<ImageGeometry> out;
        add_image(out, clip, command, order, 3, inverse, cache, arena);
        return out;
    }
};

void expect_uv_span_unit_square(const ImageGeometry& g) {
    std::array<float, 4> uv{1e9F, 1e9F, -1e9F, -1e9F};
    for (const ImageVertex& v : g.vertices) {
        uv = {std::min(uv[0], v.u), std::min(uv[1], v.v), std::max(uv[2], v.u), std::max(uv[3], v.v)};
    }
    EXPECT_EQ(uv, (std::array<float, 4>{0, 0, 1, 1})) << "tile " << g.tile_index;
}

TEST(AddImage, OneQuadForAWholeImage) {
    fz_image* image = grey_image(4, 2);
    ImageCache cache(1024, 1024, 0);
    Scene scene(image, 16, 32, 64, 32, 1.0F);
    scene.command.color = {10, 20, 30};
    const std::vector<ImageGeometry> first = scene.draw(cache);
    const std::vector<ImageGeometry> second = scene.draw(cache, 8);
    ASSERT_EQ(first.size(), 1u);
    ASSERT_EQ(second.size(), 1u);
    EXPECT_EQ(cache.size(), 1u);
    EXPECT_EQ(first[0].image_key, image_key(image));
    EXPECT_EQ(second[0].image_key, first[0].image_key);
    const ImageGeometry& g = first[0];
    EXPECT_EQ(g.layer, 3u);
    EXPECT_EQ(g.order, 7u);
    EXPECT_EQ(g.tile_index, 0u);
    EXPECT_FALSE(g.transparent);
    EXPECT_EQ(g.bounds, (std::array<float, 4>{16, 32, 80, 64}));
    EXPECT_EQ(g.indices.size(), 6u);
    expect_uv_span_unit_square(g);
    for (const ImageVertex& v : g.vertices) {
        EXPECT_EQ(v.blend_mode_z, 7u);
        EXPECT_EQ(v.color, gpu_assets::pack_color(10, 20, 30, 255));
        EXPECT_EQ(v.mask_index, gpu_assets::NO_MASK_INDEX);
        EXPECT_EQ(v.u, (v.x - 16) / 64);
        EXPECT_EQ(v.v, (v.y - 32) / 32);
    }
    fz_drop_image(mupdf::thread_context(), image);
}

TEST(AddImage, TilesClipsAndTransparency) {
    fz_image* image = grey_image(2048, 2048);
    ImageCache cache(1024, 1024, 0);
    struct Case {
        const char* name;
        std::array<float, 4> clip;  // page rectangle; empty: no clip
        float alpha;
        std::vector<std::uint64_t> tiles;
        bool transparent;
    };
    // The image covers (0, 0)-(256, 256); its tiles are 128 page units wide, in column order.
    const Case cases[] = {
        {"unclipped", {}, 1.0F, {0, 1, 2, 3}, false},
        {"half alpha", {}, 0.5F, {0, 1, 2, 3}, true},
        {"left column", {-10, -10, 100, 300}, 1.0F, {0, 1}, false},
        {"outside", {300, 300, 400, 400}, 1.0F, {}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Scene scene(image, 0, 0, 256, 256, c.alpha);
        if (c.clip != std::array<float, 4>{}) {
            scene.clip_to(c.clip[0], c.clip[1], c.clip[2], c.clip[3]);
        }
        const std::vector<ImageGeometry> out = scene.draw(cache);
        std::vector<std::uint64_t> tiles;
        for (const ImageGeometry& g : out) {
            tiles.push_back(g.tile_index);
            EXPECT_EQ(g.transparent, c.transparent);
            EXPECT_EQ(g.alpha, c.alpha);
            if (c.clip == std::array<float, 4>{}) {
                expect_uv_span_unit_square(g);
            }
        }
        EXPECT_EQ(tiles, c.tiles);
    }
    // Tile 1 is the lower one of the first column.
    Scene scene(image, 0, 0, 256, 256, 1.0F);
    const std::vector<ImageGeometry> out = scene.draw(cache);
    ASSERT_EQ(out.size(), 4u);
    EXPECT_EQ(out[1].bounds, (std::array<float, 4>{0, 128, 128, 256}));
    EXPECT_EQ(cache.size(), 1u);
    fz_drop_image(mupdf::thread_context(), image);
}

}  // namespace
}  // namespace qx::core::page_assets
