// The missing-glyph box: its size rule by a table, and the engine path it becomes.
#include "page_assets/missing_glyph.hpp"

#include "qx_mupdf/context.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

namespace qx::core::page_assets {
namespace {

constexpr float FLOOR = MISSING_GLYPH_MIN_SIZE;
constexpr float NAN_F = std::numeric_limits<float>::quiet_NaN();

TEST(MissingGlyphBox, SizesFollowAdvanceAscenderAndDescender) {
    struct Case {
        const char* name;
        std::optional<float> advance;
        float ascender;
        float descender;
        MissingGlyphBox box;
    };
    // A negative advance counts by its magnitude: −0.5 gives a = 0.5, so x runs from 0.125 to
    // 0.375 with an inset of 0.05. Without a usable height, h is a / 2, itself raised to the
    // floor, which is why the all-zero row has h = FLOOR and not FLOOR / 2.
    const Case cases[] = {
        // a = 1 em: x from 0.25 to 0.75 with a 0.1 inset; h = 1.1, y from 0.11 − 0.2.
        {"no advance", std::nullopt, 0.9f, -0.2f, {0.25f, 0.1f * 1.1f - 0.2f, 0.75f, 0.1f * 1.1f - 0.2f + 0.8f * 1.1f, 0.1f}},
        {"negative advance", -0.5f, 0.9f, -0.2f, {0.125f, 0.1f * 1.1f - 0.2f, 0.375f, 0.1f * 1.1f - 0.2f + 0.8f * 1.1f, 0.05f}},
        {"advance 0 takes the floor", 0.0f, 0.9f, -0.2f,
         {FLOOR / 4.0f, 0.1f * 1.1f - 0.2f, FLOOR / 4.0f + FLOOR / 2.0f, 0.1f * 1.1f - 0.2f + 0.8f * 1.1f, 0.1f * FLOOR}},
        {"NaN advance takes the floor", NAN_F, 0.9f, -0.2f,
         {FLOOR / 4.0f, 0.1f * 1.1f - 0.2f, FLOOR / 4.0f + FLOOR / 2.0f, 0.1f * 1.1f - 0.2f + 0.8f * 1.1f, 0.1f * FLOOR}},
        // h = a/2 = 1.
        {"no ascender or descender", 2.0f, 0.0f, 0.0f, {0.5f, 0.1f, 1.5f, 0.1f + 0.8f, 0.2f}},
        {"NaN ascender", 2.0f, NAN_F, 0.0f, {0.5f, 0.1f, 1.5f, 0.1f + 0.8f, 0.2f}},
        // a = h = the floor.
        {"all zero", 0.0f, 0.0f, 0.0f,
         {FLOOR / 4.0f, 0.1f * FLOOR, FLOOR / 4.0f + FLOOR / 2.0f, 0.1f * FLOOR + 0.8f * FLOOR, 0.1f * FLOOR}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        GlyphMetrics metrics;
        metrics.advance = c.advance;
        metrics.ascender = c.ascender;
        metrics.descender = c.descender;
        const MissingGlyphBox box = missing_glyph_box(metrics);
        // The float comparison absorbs rounding from a different order of operations, and it fails
        // on NaN, so a NaN metric that leaked into the box would show.
        EXPECT_FLOAT_EQ(box.x0, c.box.x0);
        EXPECT_FLOAT_EQ(box.y0, c.box.y0);
        EXPECT_FLOAT_EQ(box.x1, c.box.x1);
        EXPECT_FLOAT_EQ(box.y1, c.box.y1);
        EXPECT_FLOAT_EQ(box.inset, c.box.inset);
    }
}

struct Walked {
    std::vector<std::vector<fz_point>> contours;
    int closes = 0;
};

// Shoelace sum, with the modulo adding the edge from the last point back to the first. The sign
// gives the winding: the outer frame below yields 0.5 · 0.8 = 0.4, the inner one −0.3 · 0.6 =
// −0.18.
double signed_area(const std::vector<fz_point>& points) {
    double area = 0.0;
    for (std::size_t i = 0; i < points.size(); ++i) {
        const fz_point& p = points[i];
        const fz_point& q = points[(i + 1) % points.size()];
        area += static_cast<double>(p.x) * q.y - static_cast<double>(q.x) * p.y;
    }
    return area / 2.0;
}

TEST(MissingGlyphBox, PathIsAFrameWithTheInnerContourReversed) {
    fz_context* ctx = mupdf::thread_context();
    const MissingGlyphBox box{0.25f, -0.1f, 0.75f, 0.7f, 0.1f};
    auto path = build_missing_glyph_path(GUARDED_GLYPH_CALLS, ctx, box);
    ASSERT_TRUE(path.has_value());

    // The callbacks not set here stay null, so the test counts on a path of straight segments.
    fz_path_walker walker{};
    // The walker takes plain function pointers, so the lambdas capture nothing and reach `walked`
    // through `arg`. Each moveto opens a contour, and lineto relies on one being open.
    walker.moveto = [](fz_context*, void* arg, float x, float y) {
        static_cast<Walked*>(arg)->contours.push_back({{x, y}});
    };
    walker.lineto = [](fz_context*, void* arg, float x, float y) {
        static_cast<Walked*>(arg)->contours.back().push_back({x, y});
    };
    walker.closepath = [](fz_context*, void* arg) { ++static_cast<Walked*>(arg)->closes; };
    Walked walked;
    ErrorRecord* error = nullptr;
    guarded_path_walk(ctx, path->get(), &walker, &walked, &error);
    ASSERT_EQ(error, nullptr);

    ASSERT_EQ(walked.contours.size(), 2U);
    EXPECT_EQ(walked.closes, 2);
    const std::vector<fz_point> outer = {{0.25f, -0.1f}, {0.75f, -0.1f}, {0.75f, 0.7f}, {0.25f, 0.7f}};
    // The box moved in by 0.1 on each side. It starts at the same corner as the outer contour but
    // goes along y first, which reverses the winding.
    const std::vector<fz_point> inner = {{0.35f, 0.0f}, {0.35f, 0.6f}, {0.65f, 0.6f}, {0.65f, 0.0f}};
    for (std::size_t contour = 0; contour < 2; ++contour) {
        const auto& expected = contour == 0 ? outer : inner;
        ASSERT_EQ(walked.contours[contour].size(), expected.size());
        for (std::size_t i = 0; i < expected.size(); ++i) {
            EXPECT_FLOAT_EQ(walked.contours[contour][i].x, expected[i].x) << contour << ":" << i;
            // The inner y of −0.1 + 0.1 may miss zero by a rounding error, and a comparison in
            // units of the last place is far too strict around zero, so y gets an absolute
            // tolerance.
            EXPECT_NEAR(walked.contours[contour][i].y, expected[i].y, 1e-6) << contour << ":" << i;
        }
    }
    // Opposite windings: a non-zero fill leaves the inside empty.
    EXPECT_GT(signed_area(walked.contours[0]), 0.0);
    EXPECT_LT(signed_area(walked.contours[1]), 0.0);
}

}  // namespace
}  // namespace qx::core::page_assets
