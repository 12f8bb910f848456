// Every blend mode through the whole stage on llvmpipe: an element of 64 cells, each with its own
// mode and alpha, over coloured opaque backdrops; each cell's pixel is within 2/255 of the
// double-precision reference. And the stage in bands (a lowered buffer limit) draws what it
// draws in one band.

#include "blend_reference.hpp"
#include "transparency_frame.hpp"

#include <gtest/gtest.h>

#include <cmath>

namespace qx::core::passes {
namespace {

using gpu_assets::BlendMode;
using testing::BlendRect;
using testing::PixelRect;
using testing::rgba;
using testing::TransparencyFrame;
namespace ref = core::testing::blend_reference;

struct Cell {
    std::uint32_t column, row;
    int mode;
    std::array<std::uint8_t, 3> backdrop;
    std::array<std::uint8_t, 4> source;  // premultiplied bytes
};

// Rows 0-3 over one backdrop, 4-7 over another; rows 0, 1, 4, 5 at alpha 1, the others at 0.5;
// even rows modes 0-7, odd rows 8-15.
std::vector<Cell> cells() {
    constexpr std::array<std::array<std::uint8_t, 3>, 2> BACKDROPS{{{51, 153, 204}, {230, 77, 26}}};
    constexpr std::array<std::array<std::uint8_t, 3>, 2> SOURCES{{{204, 51, 102}, {26, 179, 230}}};
    std::vector<Cell> out;
    for (std::uint32_t row = 0; row < 8; ++row) {
        const auto& backdrop = BACKDROPS[row / 4];
        const auto& source = SOURCES[row / 4];
        const bool half = row % 4 >= 2;
        for (std::uint32_t column = 0; column < 8; ++column) {
            const auto scaled = [&](std::uint8_t v) { return std::uint8_t(half ? (v + 1) / 2 : v); };
            out.push_back({column, row, int(column + 8 * (row % 2)), backdrop,
                           {scaled(source[0]), scaled(source[1]), scaled(source[2]), std::uint8_t(half ? 128 : 255)}});
        }
    }
    return out;
}

void draw_cells(TransparencyFrame& f) {
    std::vector<std::pair<PixelRect, std::pair<std::uint32_t, std::uint32_t>>> page;
    std::vector<BlendRect> element;
    for (const auto& c : cells()) {
        const PixelRect r{float(c.column * 8), float(c.row * 8), float(c.column * 8 + 8), float(c.row * 8 + 8)};
        page.push_back({r, {1, rgba(c.backdrop[0], c.backdrop[1], c.backdrop[2])}});
        element.push_back({r, 2, BlendMode(c.mode), rgba(c.source[0], c.source[1], c.source[2], c.source[3])});
    }
    f.rends<gpu_assets::Opaque>() = {{{f.color_mesh(page), f.vertex_color_material(), 0, 1}},
                                     {{0, std::uint32_t(6 * page.size())}}};
    f.add(element);
}

TEST(TransparencyModes, EveryModeAtAlphaOneAndHalfMatchesTheReference) {
    TransparencyFrame f;
    draw_cells(f);
    f.settle();
    const auto pixels = f.pixels();
    for (const auto& c : cells()) {
        const ref::Rgba b{c.backdrop[0] / 255.0, c.backdrop[1] / 255.0, c.backdrop[2] / 255.0, 1};
        const ref::Rgba s{c.source[0] / 255.0, c.source[1] / 255.0, c.source[2] / 255.0, c.source[3] / 255.0};
        const auto want = ref::composite(c.mode, b, s);
        const auto got = pixels[(c.row * 8 + 4) * 64 + c.column * 8 + 4];
        for (int k = 0; k < 3; ++k) {
            EXPECT_NEAR(got[k], want[k] * 255, 2.0) << "mode " << c.mode << " row " << c.row << " channel " << k;
        }
        EXPECT_EQ(got[3], 255);
    }
    f.validation.check();
}

TEST(TransparencyModes, BandedStageDrawsWhatTheWholeViewDraws) {
    const auto scene = [](TransparencyFrame& f) {
        draw_cells(f);
        f.begin(0.5f, false, true, BlendMode::Multiply);
        f.add({{{4, 4, 40, 40}, 3, BlendMode::Normal, rgba(0, 128, 0, 128)}});
        f.begin(0.75f, true, false, BlendMode::Screen);
        f.add({{{20, 20, 60, 60}, 4, BlendMode::Difference, rgba(200, 100, 0, 255)}});
        f.end();
        f.end();
    };
    TransparencyFrame whole;
    scene(whole);
    whole.settle();
    TransparencyFrame banded;
    banded.in_render_world([](engine::World& w) {
        w.insert_resource(transparency::VitrelSideBufferLimit{64 * 4 * 8 * 10});  // ten rows
    });
    scene(banded);
    banded.settle();
    const auto passes = banded.traced_frame();
    ASSERT_FALSE(passes.empty());
    EXPECT_EQ(passes.back().band, 6u);  // 64 rows in bands of 10
    EXPECT_EQ(passes.size(), 7u * 9u);  // per band: two blits, three elements, two inits, two blend-backs
    const auto want = whole.pixels(), got = banded.pixels();
    ASSERT_EQ(got.size(), want.size());
    for (std::size_t i = 0; i < got.size(); ++i) ASSERT_EQ(got[i], want[i]) << "pixel " << i % 64 << ", " << i / 64;
    whole.validation.check();
    banded.validation.check();
}

}  // namespace
}  // namespace qx::core::passes
