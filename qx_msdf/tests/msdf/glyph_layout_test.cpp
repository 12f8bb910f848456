// Sizing, placement and byte conversion of glyph fields.

#include "qx_msdf/msdf.hpp"
#include "qx_msdf/shape_builder.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

namespace qx::msdf {
namespace {

// Checks the glyph layout arithmetic and the conversion of float fields to bytes without any font,
// on rectangles and small hand-walked paths. The tests go from the layout alone, through outlines
// that must be refused, to a finished image. They share this helper, which walks a rectangle from
// the origin into a local builder and moves the shape out, so each call gives a fresh shape that
// the generator may consume.
Shape rectangle(double w, double h) {
    Shape shape;
    ShapeBuilder b;
    shape_rectto(nullptr, &b, 0.0f, 0.0f, float(w), float(h));
    return std::move(b.shape);
}

// One outline size in em units and the image it must get. The expected longer sides fit 12 texels
// per unit of aspect ratio, held between G and 4G: 3 to 1 gives 36, 10 to 1 gives 120, and 40 to 1
// would give 480 but stops at 128.
struct SizeCase {
    const char* name;
    double w, h;
    std::uint32_t glyph_size;
    std::uint32_t width, height;
};

class GlyphLayout : public ::testing::TestWithParam<SizeCase> {};

TEST_P(GlyphLayout, LongerSideFollowsAspectBetweenGAndFourG) {
    const SizeCase& c = GetParam();
    std::optional<MsdfLayout> layout = msdf_layout(rectangle(c.w, c.h), c.glyph_size);
    ASSERT_TRUE(layout);
    EXPECT_EQ(layout->width, c.width);
    EXPECT_EQ(layout->height, c.height);
    // The longer side spans exactly the outline and two borders.
    double longer = std::max(c.w, c.h);
    std::uint32_t n = std::max(c.width, c.height);
    // Each border takes 4 texels plus 2^-23, so two of them and the scaled outline add up to n
    // exactly. The other side follows from this scale: for 10 by 1 it is about 112 / 10 = 11.2,
    // and 11.2 + 8 = 19.2 rounds up to 20.
    EXPECT_DOUBLE_EQ(layout->scale, (double(n) - 8.0 - 0x1p-22) / longer);
    EXPECT_NEAR(n / layout->scale, longer + 2.0 * layout->border, 1e-12 * longer);
    // The quad is what the image covers on both sides: the shorter side's pixels, rounded
    // up, reach past the outline's border, and uv 0..1 across the quad must not squeeze them.
    const auto& q = layout->quad;
    // The quad holds floats, so the tolerance is far wider than for the double values above.
    EXPECT_NEAR((double(q[2]) - q[0]) * layout->scale, c.width, 1e-3);
    EXPECT_NEAR((double(q[3]) - q[1]) * layout->scale, c.height, 1e-3);
}

INSTANTIATE_TEST_SUITE_P(Aspects, GlyphLayout,
                         ::testing::Values(SizeCase{"HalfUnitSquare", 0.5, 0.5, 32, 32, 32},
                                           SizeCase{"Wide10To1", 10.0, 1.0, 32, 120, 20},
                                           SizeCase{"Wide40To1", 40.0, 1.0, 32, 128, 11},
                                           SizeCase{"Tall1To10", 1.0, 10.0, 32, 20, 120},
                                           SizeCase{"Wide3To1", 3.0, 1.0, 32, 36, 18},
                                           SizeCase{"Wide3To2AtG64", 0.75, 0.5, 64, 64, 46},
                                           SizeCase{"Wide1e9To1", 1e6, 1e-3, 32, 128, 9},
                                           SizeCase{"SquareAtG3", 1.0, 1.0, 3, 12, 12}),
                         [](const auto& info) { return std::string(info.param.name); });

// A square leaves no rounding slack on either side, so scale, border and quad can be compared
// exactly. Here the scale is about 48 and the border about 0.083.
TEST(GlyphLayout, SquareOfHalfUnitAtThirtyTwo) {
    std::optional<MsdfLayout> layout = msdf_layout(rectangle(0.5, 0.5), 32);
    ASSERT_TRUE(layout);
    double s = (24.0 - 0x1p-22) / 0.5;
    double d = (4.0 + 0x1p-23) / s;
    EXPECT_EQ(layout->scale, s);
    EXPECT_EQ(layout->border, d);
    EXPECT_EQ(layout->quad, (std::array<float, 4>{float(-d), float(-d), float(0.5 + d), float(0.5 + d)}));
}

TEST(GlyphLayout, OutlinesWithoutAreaHaveNoField) {
    ShapeBuilder only_moves;  // contours without edges
    shape_moveto(nullptr, &only_moves, 0, 0);
    shape_closepath(nullptr, &only_moves);
    shape_moveto(nullptr, &only_moves, 1, 1);
    ShapeBuilder flat;  // edges, but all on one line
    shape_moveto(nullptr, &flat, 0, 0);
    shape_lineto(nullptr, &flat, 1, 0);
    // Closing adds the edge back to the start, so this contour is closed and has two edges but
    // encloses nothing.
    shape_closepath(nullptr, &flat);
    EXPECT_FALSE(build_glyph_msdf(std::move(only_moves.shape), 32));
    EXPECT_FALSE(build_glyph_msdf(std::move(flat.shape), 32));
    EXPECT_FALSE(build_glyph_msdf(Shape{}, 32));
}

TEST(GlyphLayout, OutlinesWithPointsThatAreNotNumbersHaveNoField) {
    for (float bad : {std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity()}) {
        ShapeBuilder b;
        shape_moveto(nullptr, &b, 0, 0);
        shape_lineto(nullptr, &b, 1, 0);
        // Only the control point is bad; the end point is finite, so the following edges are
        // sound.
        shape_quadto(nullptr, &b, bad, 0.5f, 1, 1);
        shape_lineto(nullptr, &b, 0, 1);
        shape_closepath(nullptr, &b);
        // With this rectangle present, merely dropping the bad contour would still yield a field,
        // so the test shows that the whole glyph is refused.
        shape_rectto(nullptr, &b, 2, 2, 3, 3);  // a sound contour beside it
        EXPECT_FALSE(build_glyph_msdf(std::move(b.shape), 32)) << bad;
    }
}

TEST(GlyphLayout, FieldBytesClampRoundAndMapNanToZero) {
    constexpr float NAN_F = std::numeric_limits<float>::quiet_NaN();
    constexpr float INF_F = std::numeric_limits<float>::infinity();
    const float field[] = {-0.5f, 0.0f, 0.5f,   1.0f, 1.5f, NAN_F,
                           INF_F, -INF_F, 1.0f / 255.0f,  0.25f, 0.75f, 254.5f / 255.0f};
    // Three floats become four bytes, the fourth being an alpha of 255. Halves round up: 0.5 * 255
    // = 127.5 gives 128, while 0.75 * 255 = 191.25 gives 191.
    const std::uint8_t expected[] = {0, 0, 128, 255, 255, 255, 0, 255,
                                     255, 0, 1, 255, 64, 191, 255, 255};
    std::uint8_t rgba[16];
    field_to_rgba(field, rgba);
    for (int i = 0; i < 16; ++i) {
        EXPECT_EQ(rgba[i], expected[i]) << "byte " << i;
    }
}

TEST(GlyphLayout, ImageCoversTheQuadWithTheFieldOfTheOutline) {
    std::optional<GlyphMsdf> msdf = build_glyph_msdf(rectangle(2.0, 1.0), 32);
    ASSERT_TRUE(msdf);
    // This must hold before the lambda below indexes into the bytes.
    ASSERT_EQ(msdf->image.size(), std::size_t(msdf->width) * msdf->height * 4);
    auto median_at = [&](std::uint32_t x, std::uint32_t y) {
        const std::uint8_t* p = &msdf->image[(std::size_t(y) * msdf->width + x) * 4];
        EXPECT_EQ(p[3], 255);
        return std::max(std::min(p[0], p[1]), std::min(std::max(p[0], p[1]), p[2]));
    };
    // Corners of the image lie in the border, far outside; its middle lies deep inside.
    EXPECT_EQ(median_at(0, 0), 0);
    EXPECT_EQ(median_at(msdf->width - 1, msdf->height - 1), 0);
    EXPECT_EQ(median_at(msdf->width / 2, msdf->height / 2), 255);
    // Along a row through the middle, the outline (5/6 of the range) is crossed four texels in.
    std::uint32_t row = msdf->height / 2;
    // The outline's level is 5/6 * 255 = 212.5. Its left edge lies 4 texels in, between the
    // centres of texel 3 at 3.5 and texel 4 at 4.5, so the two must fall on opposite sides of that
    // level.
    EXPECT_LT(median_at(3, row), 212);
    EXPECT_GT(median_at(4, row), 212);
}

}  // namespace
}  // namespace qx::msdf
