// Glyph fields of DejaVu Sans made by qx_msdf, drawn through the glyph shader on the test GPU,
// against the glyph field tests' CPU coverage of the same shader: every printable ASCII glyph at
// 8, 16 and 48 pixels, with the mean and the worst difference printed.

#include "field_checks.hpp"
#include "font_outlines.hpp"
#include "material_draw.hpp"
#include "render_world_app.hpp"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <cmath>

namespace qx::core::gpu_assets {
namespace {

using render_testing::MaterialDraw;
using render_testing::TARGET_SIDE;

constexpr std::uint32_t GLYPH_SIZE = 32;  // the field size base of the glyph cache's tests
constexpr int DISPLAY_SIZES[] = {8, 16, 48};

TEST(MaterialMsdf, GlyphsDrawnOnTheGpuAgreeWithTheCpuCoverage) {
    render_testing::RenderWorldApp render{[](engine::App& app) { app.add_plugins(VitrelMaterialPlugin<VitrelMsdfMaterial>{}); }};
    MaterialDraw draw{render.device, render.app.world().resource<render::RenderPipelineCache>().cache->composer(),
                      render.app.world().resource<VitrelShaders>()};
    const auto& layout = render.app.world().resource<VitrelMaterialLayout<VitrelMsdfMaterial>>().layout;
    // One sample per pixel, so a pixel's alpha is the shader's value at its centre, the point
    // where the CPU side evaluates too. More samples would average partly covered quad edges into
    // it.
    const auto pipeline = draw.pipeline<VitrelMsdfMaterial>(layout, 1);
    const auto sampler = render.device.create_sampler({.label = "test glyphs",
                                                       .mag_filter = gpu::FilterMode::Linear,
                                                       .min_filter = gpu::FilterMode::Linear});
    msdf::testing::FontFace font(msdf::testing::DEJAVU_SANS);
    ASSERT_NE(font.face, nullptr) << msdf::testing::DEJAVU_SANS;

    for (const int size : DISPLAY_SIZES) {
        double sum = 0.0, worst = 0.0;
        long inked = 0;
        char32_t worst_glyph = 0;
        for (const char32_t character : msdf::testing::printable_ascii()) {
            msdf::ShapeBuilder builder;
            ASSERT_TRUE(msdf::testing::walk_glyph(font.face, character, builder));
            msdf::Shape shape = std::move(builder.shape);
            msdf::prepare_shape(shape);
            const auto field = msdf::testing::render_field(shape, GLYPH_SIZE);
            ASSERT_TRUE(field);
            const auto image = field->image();
            const auto texture = render.device.create_texture(
                {.label = "test glyph field",
                 .size = {image.width, image.height, 1},
                 .usage = gpu::TextureUsage::TextureBinding | gpu::TextureUsage::CopyDst});
            render.device.queue().write_texture({.texture = texture}, std::as_bytes(std::span(field->rgba)),
                                                {.bytes_per_row = image.width * 4, .rows_per_image = image.height},
                                                {image.width, image.height, 1});
            const auto group = render.device.create_bind_group(
                {.label = "test glyph", .layout = *layout, .entries = {{0, texture.create_view()}, {1, sampler}}});
            // The glyph's quad at the display size, from a corner off the pixel grid.
            const auto& q = field->layout.quad;
            // The quad's corners are left, top, right, bottom in units of the font size, so the
            // product with size is in pixels.
            const double quad_w = (q[2] - q[0]) * size, quad_h = (q[3] - q[1]) * size;
            // Pixel centre 2.5 lies 0.25 into the quad horizontally. Vertically the centres fall
            // on whole offsets: row 3 has centre 3.5, which gives v = 0 and is skipped below, and
            // row 4 is the first one compared.
            const double ox = 2.25, oy = 3.5;
            const auto vertices = render_testing::rectangle<ImageVertex>(
                float(ox), float(oy), float(ox + quad_w), float(oy + quad_h), [&](float x, float y) {
                    // Corner positions map back to texture coordinates 0 and 1, the inverse of the
                    // extent above, and the pixel loop repeats the same formula at pixel centres.
                    return ImageVertex{x, y, 1, pack_color(255, 255, 255, 255), float((x - ox) / quad_w),
                                       float((y - oy) / quad_h), NO_MASK_INDEX};
                });
            const auto pixels = draw.run({}, {{pipeline, group, vertices, 6}});
            for (std::uint32_t y = 0; y < TARGET_SIDE; ++y) {
                for (std::uint32_t x = 0; x < TARGET_SIDE; ++x) {
                    const double u = (x + 0.5 - ox) / quad_w, v = (y + 0.5 - oy) / quad_h;
                    if (u <= 0.0 || v <= 0.0 || u >= 1.0 || v >= 1.0) continue;  // outside the quad
                    // Across one pixel u grows by 1 / quad_w and v by 1 / quad_h; the CPU side
                    // takes these steps in place of the screen derivatives that the GPU works out
                    // itself.
                    const double cpu = msdf::testing::shader_coverage(image, u, v, 1.0 / quad_w, 1.0 / quad_h);
                    // With opaque white as the vertex colour, the alpha byte alone carries the
                    // glyph's coverage.
                    const double gpu = pixels[y * TARGET_SIDE + x][3] / 255.0;
                    // Pixels blank on both sides are left out, or the empty area would thin the
                    // mean: 100 inked pixels differing by 0.01 among 900 blank ones would average
                    // 0.001.
                    if (cpu == 0.0 && gpu == 0.0) continue;
                    const double difference = std::abs(cpu - gpu);
                    sum += difference;
                    ++inked;
                    if (difference > worst) {
                        worst = difference;
                        worst_glyph = character;
                    }
                }
            }
        }
        // A size with no inked pixel reports 0 instead of dividing by zero.
        const double mean = inked ? sum / double(inked) : 0.0;
        fmt::print("DejaVu Sans at {} px: {} inked pixels, mean difference {:.5f} ({:.2f}/255), worst {:.4f} "
                   "({:.1f}/255, U+{:04X})\n",
                   size, inked, mean, mean * 255.0, worst, worst * 255.0, std::uint32_t(worst_glyph));
        // The mean has to stay under 2/255, about 0.0078. The worst pixel is printed but has no
        // limit.
        EXPECT_LT(mean, 2.0 / 255.0) << size << " px";
    }
    render.validation.check();
}

}  // namespace
}  // namespace qx::core::gpu_assets
