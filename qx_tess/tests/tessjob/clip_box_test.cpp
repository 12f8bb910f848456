// Cutting a batch to its clip box: polygons reaching far beyond the clip on every side, under
// each fill rule, fill exactly what they filled uncut; far geometry becomes a few wall edges.
#include "../tess/fill_fixture.hpp"
#include "clip_box.hpp"

#include <gtest/gtest.h>

#include <random>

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

double tessellated_area(const FillScene& scene) {
    Arena arena = Arena::with_chunk(4096);
    const std::optional<TessellatedGeometry> g = scene.tessellate(arena);
    double area = 0;
    if (g) {
        for (std::size_t t = 0; t < g->indices.size() / 3; ++t) area += triangle_area(*g, t);
    }
    return area;
}

// A triangle with one side along a side of the clip and reaching past the clip's box: the part
// of its side that the cut keeps stays on the clip side's line, and the sweep pairs the two sides
// where they end a rounding step apart.
TEST(ClipBox, FillAlongAClipSideReachingPastTheBoxKeepsItsArea) {
    struct AlongScene {
        const char* name;
        std::vector<Point> item;
        std::vector<Point> clip;
        double area;
    };
    // A page's clip path and a fill that covers it, as the document gives them (y up) and as drawn
    // (y down).
    const auto flipped = [](std::vector<Point> points) {
        for (Point& p : points) p.y = 100 - p.y;
        return points;
    };
    const std::vector<Point> page_item{{98.3839798f, 169.241882f}, {-35.3839798f, -82.2418823f}, {174, 58.5f}};
    const std::vector<Point> page_clip{{89, 58}, {44, 67}, {19, 20}, {69, 39}};
    const std::vector<AlongScene> scenes = {
        {"slope -1", {{75, 0}, {0, 75}, {59.1450996f, 25}}, {{25, 50}, {50, 25}, {80.9936981f, 75}, {62.0777206f, 25}},
         113.45},
        {"page, slope 25/47", page_item, page_clip, 1455},
        {"page drawn, slope -25/47", flipped(page_item), flipped(page_clip), 1455},
    };
    for (const AlongScene& s : scenes) {
        SCOPED_TRACE(s.name);
        const FillScene scene{{Polygon{{s.item}}, Polygon{{s.clip}, nonzero_rule, true}}};
        EXPECT_NEAR(scene.filled_area(), s.area, 0.01);
        EXPECT_NEAR(tessellated_area(scene), scene.filled_area(), 1e-3);
    }
}

// A clip with one side on a line through whole points, and a triangle with a longer side on the
// same line reaching past the clip's box at one or both ends (or within it); the other corners are
// random. Where the line's slope is no float (7/3), the sweep finds the two sides' points at a
// height a rounding step apart, and so does the cut where it moves a side's end.
FillScene fill_along_a_clip_side(std::mt19937& rng) {
    std::uniform_int_distribution<int> start(0, 100), step(-8, 8), steps(1, 6), beyond(0, 40);
    std::uniform_real_distribution<float> unit(0.0f, 1.0f);
    const int ax = start(rng), ay = start(rng);
    int dx = 0, dy = 0;
    while (dx == 0 && dy == 0) {
        dx = step(rng);
        dy = step(rng);
    }
    const auto on_line = [&](int k) { return Point{float(ax + k * dx), float(ay + k * dy)}; };
    const int side_steps = steps(rng);
    const Point a = on_line(0), b = on_line(side_steps);
    const float size = std::max(std::fabs(b.x - a.x), std::fabs(b.y - a.y));
    const auto near_the_side = [&] {
        return Point{std::min(a.x, b.x) - size + 3 * size * unit(rng), std::min(a.y, b.y) - size + 3 * size * unit(rng)};
    };
    FillScene scene;
    scene.polygons.push_back(Polygon{{{on_line(-beyond(rng)), on_line(side_steps + beyond(rng)), near_the_side()}}});
    scene.polygons.push_back(Polygon{{{a, b, near_the_side(), near_the_side()}}, nonzero_rule, true});
    return scene;
}

TEST(ClipBox, RandomFillsAlongClipSidesLoseNoArea) {
    std::mt19937 rng(48);
    int lost = 0;
    for (int i = 0; i < 100'000; ++i) {
        const FillScene scene = fill_along_a_clip_side(rng);
        const double expected = scene.filled_area();
        const double area = tessellated_area(scene);
        if (std::fabs(area - expected) > 1e-3 * expected + 1e-2) {
            ++lost;
            ADD_FAILURE() << "case " << i << ": area " << area << ", expected " << expected;
            if (lost == 5) break;
        }
    }
    EXPECT_EQ(lost, 0);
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

// Loops around the clip, all far beyond it on both sides, wind the same way: on each wall their
// pieces overlap 300 deep, and one edge carries them all.
TEST(ClipBox, OverlappingWallPiecesBecomeOneEdgeCarryingTheirSum) {
    constexpr int LOOPS = 300;
    for (const WindingPredicate rule : {nonzero_rule, even_odd_rule}) {
        Arena arena = Arena::with_chunk(4096);
        TessLists batch{ArenaList<WindingRule>(arena), ArenaList<TessEdge>(arena)};
        batch.rules.push(WindingRule{nonzero_rule, 0, 1, 0});
        const std::array<Point, 4> clip{{{40, 40}, {60, 40}, {60, 60}, {40, 60}}};
        SolidTessellator::add_contour(batch, clip, 0);
        batch.rules.push(WindingRule{rule, 0, 0, 0});
        FillScene scene{{clip_square()}};
        Polygon loops{{}, rule};
        for (int i = 0; i < LOOPS; ++i) {
            const float r = 5000.0f + float(i);
            loops.contours.push_back({{-r, -r}, {r, -r}, {r, r}, {-r, r}});
            SolidTessellator::add_contour(batch, loops.contours.back(), 1);
        }
        scene.polygons.push_back(loops);
        cut_to_clip_box(batch, arena);
        ASSERT_EQ(batch.edges.size(), 4U + 2U) << "the clip's own edges and one on each wall";
        for (std::size_t i = 4; i < batch.edges.size(); ++i) EXPECT_EQ(std::abs(batch.edges[i].delta), LOOPS);
        EXPECT_NEAR(tessellated_area(scene), rule == nonzero_rule ? 400.0 : 0.0, 1e-3);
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
