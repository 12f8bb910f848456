// Cutting a batch to its clip box: polygons reaching far beyond the clip on every side, under
// each fill rule, fill exactly what they filled uncut; far geometry becomes a few wall edges.
#include "../tess/fill_fixture.hpp"
#include "clip_box.hpp"

#include <gtest/gtest.h>

namespace qx::tess::testing {
namespace {

// A clip square 40..60 and items crossing it and reaching far out.
struct CutScene {
    const char* name;
    std::vector<Polygon> items;
};

Polygon clip_square() { return Polygon{{{{40, 40}, {60, 40}, {60, 60}, {40, 60}}}, nonzero_rule, true}; }

TEST(ClipBox, CutBatchesFillWhatTheyFilledUncut) {
    const std::vector<CutScene> scenes = {
        {"square around the clip", {Polygon{{{{-1e6f, -1e6f}, {1e6f, -1e6f}, {1e6f, 1e6f}, {-1e6f, 1e6f}}}}}},
        {"thin diagonal band", {Polygon{{{{-1e5f, -1e5f}, {-1e5f + 30, -1e5f}, {1e5f, 1e5f}, {1e5f - 30, 1e5f}}}}}},
        {"star, even-odd", {Polygon{{{{50, -1e4f}, {1e4f, 1e4f}, {-1e4f, -20}, {1e4f, -20}, {-1e4f, 1e4f}}}, even_odd_rule}}},
        {"star, nonzero", {Polygon{{{{50, -1e4f}, {1e4f, 1e4f}, {-1e4f, -20}, {1e4f, -20}, {-1e4f, 1e4f}}}}}},
        {"two windings, positive",
         {Polygon{{{{-500, -500}, {500, -500}, {500, 500}, {-500, 500}}, {{45, -800}, {55, -800}, {55, 900}, {45, 900}}},
                  positive_rule}}},
        {"hole made from afar",
         {Polygon{{{{-900, -900}, {900, -900}, {900, 900}, {-900, 900}}, {{-700, 45}, {-700, 55}, {800, 55}, {800, 45}}}}}},
        {"triangle with one corner inside", {Polygon{{{{50, 50}, {3000, -2000}, {2500, 4000}}}}}},
    };
    for (const CutScene& s : scenes) {
        SCOPED_TRACE(s.name);
        FillScene scene{s.items};
        scene.polygons.push_back(clip_square());
        Arena arena = Arena::with_chunk(4096);
        const std::optional<TessellatedGeometry> g = scene.tessellate(arena);
        const double expected = scene.filled_area();
        double area = 0;
        if (g) {
            for (std::size_t t = 0; t < g->indices.size() / 3; ++t) area += triangle_area(*g, t);
        }
        EXPECT_NEAR(area, expected, 1e-3);
    }
}

TEST(ClipBox, FarEdgesBecomeFewWallEdges) {
    Arena arena = Arena::with_chunk(4096);
    TessLists batch{ArenaList<WindingRule>(arena), ArenaList<TessEdge>(arena)};
    batch.rules.push(WindingRule{nonzero_rule, 0, 1, 0});
    const std::array<Point, 4> clip{{{40, 40}, {60, 40}, {60, 60}, {40, 60}}};
    SolidTessellator::add_contour(batch, clip, 0);
    // A fan of 1000 thin triangles from far left, far above and far below, none reaching the clip.
    batch.rules.push(WindingRule{nonzero_rule, 0, 0, 0});
    for (int i = 0; i < 1000; ++i) {
        const float y = -5000.0f + 10.0f * float(i);
        const std::array<Point, 3> far{{{-9000, y}, {-8000, y + 5}, {-8500, y + 20000}}};
        SolidTessellator::add_contour(batch, far, 1);
    }
    ASSERT_EQ(batch.edges.size(), 4U + 3000U);
    cut_to_clip_box(batch, arena);
    EXPECT_LE(batch.edges.size(), 4U + 8U) << "the clip's own edges and a few on the left wall";
    for (std::size_t i = 4; i < batch.edges.size(); ++i) {
        EXPECT_EQ(batch.edges[i].upper.x, batch.edges[i].lower.x) << "wall edges are vertical";
    }
}

TEST(ClipBox, BatchesWithoutClipRulesOrInsideTheirBoxStayAsTheyAre) {
    Arena arena = Arena::with_chunk(4096);
    TessLists batch{ArenaList<WindingRule>(arena), ArenaList<TessEdge>(arena)};
    batch.rules.push(WindingRule{nonzero_rule, 0, 0, 0});
    const std::array<Point, 3> far{{{-9000, 0}, {9000, 5}, {0, 20000}}};
    SolidTessellator::add_contour(batch, far, 0);
    TessEdge* before = batch.edges.data;
    cut_to_clip_box(batch, arena);
    EXPECT_EQ(batch.edges.data, before);
    EXPECT_EQ(batch.edges.size(), 3U);
}

}  // namespace
}  // namespace qx::tess::testing
