// Inputs the fuzzer found, kept so that they stay fixed.
#include "fill_fixture.hpp"
#include "panic_expect.hpp"

#include <gtest/gtest.h>

namespace qx::tess::testing {
namespace {

TEST(FuzzRegression, EdgeEndingOnAPointItsCoincidentNeighbourOnlyPassesNear) {
    // (0,0)-(100,180) and (0,0)-(160,288) share a start and an f32 slope, but the longer one
    // reaches y = 180 at x = 100.00001: the boundaries meet a rounding step apart.
    const FillScene scene{{Polygon{{{{-4, -4}, {100, 180}, {0, 0}, {-476, 144}, {160, 288}, {0, 0}}}, even_odd_rule}}};
    Arena arena = Arena::with_chunk(4096);
    std::optional<TessellatedGeometry> g;
    EXPECT_FALSE(panic_message([&] {
        engine::PanicCatchScope scope;
        g = scene.tessellate(arena);
    }));
    ASSERT_TRUE(g);
    double area = 0;
    for (std::size_t t = 0; t < g->indices.size() / 3; ++t) area += triangle_area(*g, t);
    EXPECT_NEAR(area, scene.filled_area(), 1e-2);
}

}  // namespace
}  // namespace qx::tess::testing
