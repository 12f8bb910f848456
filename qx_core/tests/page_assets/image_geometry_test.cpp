#include "page_assets/image_geometry.hpp"
#include "panic_capture.hpp"
#include "qx_mupdf/context.hpp"
#include "qx_tess/tess_edge.hpp"

#include <mupdf/fitz.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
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

// Whether p lies inside the polygon (crossing count; the polygons here are simple).
bool inside_polygon(const std::vector<tess::Point>& polygon, tess::Point p) {
    bool inside = false;
    for (std::size_t i = 0, j = polygon.size() - 1; i < polygon.size(); j = i++) {
        const tess::Point a = polygon[i];
        const tess::Point b = polygon[j];
        if ((a.y > p.y) != (b.y > p.y) && p.x < (b.x - a.x) * (p.y - a.y) / (b.y - a.y) + a.x) {
            inside = !inside;
        }
    }
    return inside;
}

double triangle_area(const ImageGeometry& g) {
    double area = 0;
    for (std::size_t i = 0; i + 2 < g.indices.size(); i += 3) {
        const ImageVertex& a = g.vertices[g.indices[i]];
        const ImageVertex& b = g.vertices[g.indices[i + 1]];
        const ImageVertex& c = g.vertices[g.indices[i + 2]];
        area += std::abs((double(b.x) - a.x) * (double(c.y) - a.y) - (double(c.x) - a.x) * (double(b.y) - a.y)) / 2;
    }
    return area;
}

// A 4 × 4 image cut into four 2 × 2 tiles, drawn through matrices that rotate and shear it, under
// clips that cut through tiles. Each record's triangles cover exactly its tile's quad inside the
// clip (against a 700 × 700 point count over the page), and every vertex's u, v taken back
// through the tile's part of the unit square and the image matrix lands on its position.
TEST(AddImage, TrianglesCoverTheQuadInsideTheClipAndMapBackThroughTheMatrix) {
    fz_image* image = grey_image(4, 4);
    ImageCache cache(2, 2, 0);
    struct Case {
        const char* name;
        tess::Matrix matrix;
        std::vector<tess::Point> clip;  // empty: no clip
        std::vector<std::uint64_t> tiles;
    };
    const Case cases[] = {
        {"no clip, sheared", {100, 20, -30, 80, 50, 10}, {}, {0, 1, 2, 3}},
        {"rectangle across all tiles", {100, 0, 0, 100, 0, 0}, {{30, 20}, {90, 20}, {90, 70}, {30, 70}}, {0, 1, 2, 3}},
        {"triangle, rotated", {70.7F, 70.7F, -70.7F, 70.7F, 100, 0}, {{60, 10}, {140, 60}, {40, 120}}, {0, 1, 2, 3}},
        {"concave clip, one column", {100, 0, 0, -100, 0, 100},
         {{-5, -5}, {45, -5}, {45, 60}, {20, 40}, {-5, 60}}, {0, 1}},
        {"outside", {100, 0, 0, 100, 0, 0}, {{200, 200}, {300, 200}, {300, 300}}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Scene scene(image, 0, 0, 1, 1, 1.0F);
        scene.command.matrix = c.matrix;
        const tess::Matrix& m = c.matrix;
        const float det = m.a * m.d - m.b * m.c;
        scene.inverse = {m.d / det, -m.b / det, -m.c / det, m.a / det, (m.c * m.f - m.d * m.e) / det,
                         (m.b * m.e - m.a * m.f) / det};
        if (!c.clip.empty()) {
            scene.clip = tess::ClipState(scene.arena);
            scene.clip.solid.rules.push(tess::WindingRule{tess::nonzero_rule, 0, 1, 0});
            tess::SolidTessellator::add_contour(scene.clip.solid, c.clip, 0);
        }
        const std::vector<ImageGeometry> out = scene.draw(cache);
        std::vector<std::uint64_t> tiles;
        for (const ImageGeometry& g : out) {
            tiles.push_back(g.tile_index);
            SCOPED_TRACE(::testing::Message() << "tile " << g.tile_index);
            const ReadGuard<ImageTile> tile = cached_image_tile(cache, image_key(image), g.tile_index);
            ASSERT_TRUE(tile);
            const double u0 = tile->x / 4.0, v0 = tile->y / 4.0, du = tile->image.width / 4.0,
                         dv = tile->image.height / 4.0;
            // The tile's quad, as the image matrix maps its part of the unit square.
            const auto place = [&](double u, double v) {
                return tess::Point{float(m.a * u + m.c * v + m.e), float(m.b * u + m.d * v + m.f)};
            };
            const std::vector<tess::Point> quad{place(u0, v0), place(u0 + du, v0), place(u0 + du, v0 + dv),
                                                place(u0, v0 + dv)};
            for (const ImageVertex& v : g.vertices) {
                const tess::Point back = place(u0 + v.u * du, v0 + v.v * dv);
                EXPECT_NEAR(back.x, v.x, 1e-3) << v.u << ", " << v.v;
                EXPECT_NEAR(back.y, v.y, 1e-3) << v.u << ", " << v.v;
            }
            // Count points of a grid over the quad's box that lie inside the quad and the clip.
            float x0 = quad[0].x, y0 = quad[0].y, x1 = quad[0].x, y1 = quad[0].y;
            for (const tess::Point& p : quad) {
                x0 = std::min(x0, p.x), y0 = std::min(y0, p.y), x1 = std::max(x1, p.x), y1 = std::max(y1, p.y);
            }
            constexpr int STEPS = 700;
            const double cell_w = (x1 - x0) / double(STEPS), cell_h = (y1 - y0) / double(STEPS);
            std::uint64_t hits = 0;
            for (int j = 0; j < STEPS; ++j) {
                for (int i = 0; i < STEPS; ++i) {
                    const tess::Point p{float(x0 + (i + 0.5) * cell_w), float(y0 + (j + 0.5) * cell_h)};
                    hits += inside_polygon(quad, p) && (c.clip.empty() || inside_polygon(c.clip, p));
                }
            }
            const double brute = double(hits) * cell_w * cell_h;
            EXPECT_NEAR(triangle_area(g), brute, 0.005 * (x1 - x0) * (y1 - y0));
            EXPECT_GT(brute, 0);
        }
        EXPECT_EQ(tiles, c.tiles);
    }
    fz_drop_image(mupdf::thread_context(), image);
}

// A quad whose corners are not finite yields nothing and breaks nothing: a NaN matrix gives no
// record, a matrix whose right column of tiles overflows keeps the left column, and the image
// draws normally afterwards.
TEST(AddImage, NonFiniteQuadsYieldNothingAndTheOtherTilesGoOn) {
    fz_image* image = grey_image(4, 4);
    ImageCache cache(2, 2, 0);
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Case {
        const char* name;
        tess::Matrix matrix;
        std::vector<std::uint64_t> tiles;
    };
    const Case cases[] = {
        {"NaN", {nan, 0, 0, 64, 0, 0}, {}},
        {"right column overflows", {2e38F, 0, 0, 1, 2e38F, 0}, {0, 1}},
        {"finite", {64, 0, 0, 64, 0, 0}, {0, 1, 2, 3}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Scene scene(image, 0, 0, 1, 1, 1.0F);
        scene.command.matrix = c.matrix;
        std::vector<std::uint64_t> tiles;
        const std::string panic = testing::panic_message([&] {
            for (const ImageGeometry& g : scene.draw(cache)) {
                tiles.push_back(g.tile_index);
            }
        });
        EXPECT_EQ(panic, "");
        EXPECT_EQ(tiles, c.tiles);
    }
    fz_drop_image(mupdf::thread_context(), image);
}

// A stencil is one white texel per grid cell with its coverage in the masks: one quad in the
// fill colour, transparent through its mask. An image whose conversion fails (an alpha-only
// pixmap drawn as a colour image) draws nothing, again and again, from one cached failure.
TEST(AddImage, StencilsTakeTheFillColourAndFailedImagesDrawNothing) {
    fz_context* ctx = mupdf::thread_context();
    fz_pixmap* coverage = fz_new_pixmap(ctx, nullptr, 1000, 10, nullptr, 1);
    fz_clear_pixmap_with_value(ctx, coverage, 255);
    coverage->samples[5] = 0;
    fz_image* stencil = fz_new_image_from_pixmap(ctx, coverage, nullptr);
    fz_drop_pixmap(ctx, coverage);
    ImageCache stencils(1024, 1024, 0);
    ImageCache colours(1024, 1024, 0);
    struct Case {
        const char* name;
        std::uint8_t is_mask;
        ImageCache* cache;
        std::size_t records;
    };
    const Case cases[] = {{"stencil", 1, &stencils, 1},
                          {"as colour image", 0, &colours, 0},
                          {"as colour image again", 0, &colours, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Scene scene(stencil, 0, 0, 64, 64, 1.0F);
        scene.command.is_mask = c.is_mask;
        scene.command.color = {200, 100, 50};
        const std::vector<ImageGeometry> out = scene.draw(*c.cache);
        ASSERT_EQ(out.size(), c.records);
        for (const ImageGeometry& g : out) {
            EXPECT_TRUE(g.transparent);
            EXPECT_EQ(g.tile_index, 0u);
            EXPECT_EQ(g.bounds, (std::array<float, 4>{0, 0, 64, 64}));
            for (const ImageVertex& v : g.vertices) {
                EXPECT_EQ(v.color, gpu_assets::pack_color(200, 100, 50, 255));
            }
        }
    }
    EXPECT_EQ(colours.size(), 1u);
    EXPECT_EQ(find_cached_image(colours, image_key(stencil))->transparency, NO_IMAGE);
    fz_drop_image(ctx, stencil);
}

}  // namespace
}  // namespace qx::core::page_assets
