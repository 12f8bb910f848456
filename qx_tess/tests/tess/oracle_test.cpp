// Random fills against brute force: coverage at sample points equals the winding rules evaluated
// on the input, and the triangles' areas add up to the filled area.
#include "fill_fixture.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <numeric>
#include <tuple>
#include <random>
#include <vector>

namespace qx::tess::testing {
namespace {

struct SceneShape {
    const char* name;
    bool grid;  // integer coordinates: shared vertices, collinear and horizontal edges
    bool star;  // contours that do not cross themselves: runs of plain vertices, as in drawings
    int max_points;
    unsigned seeds;                     // seeds 1 to seeds
    std::vector<unsigned> extra_seeds;  // found beyond that range
};

FillScene random_scene(std::mt19937& rng, const SceneShape& shape) {
    std::uniform_real_distribution<float> coord(0.0f, 100.0f);
    std::uniform_int_distribution<int> grid(0, 10);
    std::uniform_int_distribution<int> points(3, shape.max_points);
    std::uniform_int_distribution<int> items(1, 3);
    std::uniform_int_distribution<int> clips(0, 3);
    std::uniform_int_distribution<int> holes(1, 2);
    std::bernoulli_distribution even_odd(0.5);
    auto random_point = [&]() {
        if (shape.grid) return Point{float(grid(rng) * 10), float(grid(rng) * 10)};
        return Point{coord(rng), coord(rng)};
    };
    FillScene scene;
    auto add = [&](bool is_clip) {
        Polygon polygon;
        polygon.is_clip = is_clip;
        polygon.predicate = even_odd(rng) ? even_odd_rule : nonzero_rule;
        const int contours = holes(rng);
        for (int c = 0; c < contours; ++c) {
            std::vector<Point> contour;
            const int n = points(rng);
            if (shape.star) {
                // Around a centre at increasing angles; the radius varies.
                const Point centre = random_point();
                std::uniform_real_distribution<float> radius(5.0f, 50.0f);
                for (int i = 0; i < n; ++i) {
                    const float angle = 6.2831853f * float(i) / float(n);
                    Point p{centre.x + radius(rng) * std::cos(angle), centre.y + radius(rng) * std::sin(angle)};
                    if (shape.grid) p = Point{std::round(p.x / 5) * 5, std::round(p.y / 5) * 5};
                    contour.push_back(p);
                }
            } else {
                for (int i = 0; i < n; ++i) contour.push_back(random_point());
            }
            polygon.contours.push_back(contour);
        }
        scene.polygons.push_back(polygon);
    };
    for (int i = items(rng); i > 0; --i) add(false);
    for (int i = clips(rng); i > 0; --i) add(true);
    return scene;
}

class FillOracle : public ::testing::TestWithParam<SceneShape> {};

TEST_P(FillOracle, CoverageAndAreaMatchTheWindingRules) {
    const SceneShape shape = GetParam();
    int failures = 0;
    std::vector<unsigned> seeds(shape.seeds);
    std::iota(seeds.begin(), seeds.end(), 1u);
    seeds.insert(seeds.end(), shape.extra_seeds.begin(), shape.extra_seeds.end());
    for (const unsigned seed : seeds) {
        if (failures >= 5) break;
        std::mt19937 rng(seed);
        const FillScene scene = random_scene(rng, shape);
        Arena arena = Arena::with_chunk(4096);
        const auto geometry = scene.tessellate(arena);
        const double expected_area = scene.filled_area();
        double area = 0;
        if (geometry) {
            for (std::size_t t = 0; t < geometry->indices.size() / 3; ++t) {
                const double a = triangle_area(*geometry, t);
                if (a < -1e-4) {  // slivers within float rounding of zero area are harmless
                    ADD_FAILURE() << shape.name << " seed " << seed << ": triangle " << t << " is not counter-clockwise";
                    ++failures;
                }
                area += a;
            }
        }
        const double tolerance = 1e-4 * std::max(1.0, expected_area) + 1e-3;
        if (std::fabs(area - expected_area) > tolerance) {
            ADD_FAILURE() << shape.name << " seed " << seed << ": triangle area " << area << ", filled area "
                          << expected_area;
            ++failures;
            continue;
        }
        std::uniform_real_distribution<double> sample(-5.0, 105.0);
        for (int k = 0; k < 200; ++k) {
            const double x = sample(rng), y = sample(rng);
            if (scene.distance_to_edges(x, y) < 1e-2) continue;
            const bool filled = scene.filled_at(x, y);
            const int covered = geometry ? coverage_at(*geometry, x, y) : 0;
            if (filled != (covered > 0)) {
                ADD_FAILURE() << shape.name << " seed " << seed << ": (" << x << ", " << y << ") filled " << filled
                              << " but covered " << covered << " times";
                ++failures;
                break;
            }
        }
    }
}

// The scanlines where one edge hands over to the next at a vertex are done in place; the sweep
// with every step on every scanline must give the same contours, vertex for vertex.
TEST_P(FillOracle, VerticesHandedOverInPlaceGiveTheFullStepsContours) {
    const SceneShape shape = GetParam();
    using Vertices = std::vector<std::tuple<float, float, ContourSide>>;
    using Contours = std::vector<std::tuple<Vertices, std::uint64_t, std::uint64_t>>;
    auto sweep = [](const FillScene& scene, bool in_place) {
        Arena arena = Arena::with_chunk(4096);
        TessLists lists{ArenaList<WindingRule>(arena), ArenaList<TessEdge>(arena)};
        for (const Polygon& polygon : scene.polygons) {
            lists.rules.push(WindingRule{polygon.predicate, 0, std::uint8_t(polygon.is_clip), 0});
            for (const auto& contour : polygon.contours) {
                SolidTessellator::add_contour(lists, contour, lists.rules.size() - 1);
            }
        }
        Contours out;
        for (const MonotoneContour& c : sweep_edges(lists.edges.span(), lists.rules, arena, in_place)) {
            Vertices vertices;
            for (const ContourVertex& v : c.vertices) vertices.emplace_back(v.x, v.y, v.side);
            out.emplace_back(vertices, c.next, c.prev);
        }
        return out;
    };
    for (unsigned seed = 1; seed <= shape.seeds; ++seed) {
        std::mt19937 rng(seed);
        const FillScene scene = random_scene(rng, shape);
        ASSERT_EQ(sweep(scene, true), sweep(scene, false)) << shape.name << " seed " << seed;
    }
}

INSTANTIATE_TEST_SUITE_P(RandomPolygons, FillOracle,
                         // The grid's extra seeds have three edges crossing at one point, their
                         // crossings taken out of y order.
                         ::testing::Values(SceneShape{"float", false, false, 12, 4000, {}},
                                           SceneShape{"grid", true, false, 10, 4000, {4731, 8656, 33828}},
                                           SceneShape{"float_large", false, false, 40, 200, {}},
                                           SceneShape{"star", false, true, 40, 1000, {}},
                                           SceneShape{"grid_star", true, true, 40, 1000, {}}),
                         [](const auto& info) { return std::string(info.param.name); });

// Bow ties whose long sides all run through one point: every pair of them crosses there within
// rounding, so the crossings' (y, x) order says little about which entries are neighbours and
// most of them are found far down the band's crossing list.
struct Fan {
    const char* name;
    int ties;
    Point centre;
    WindingPredicate predicate;
};

FillScene fan_scene(const Fan& fan) {
    Polygon polygon;
    polygon.predicate = fan.predicate;
    constexpr float radius = 40;
    for (int i = 0; i < fan.ties; ++i) {
        const float a = 3.1415927f * (float(i) + 0.1f) / float(fan.ties);
        const float b = a + 0.6f / float(fan.ties);
        const Point d1{radius * std::cos(a), radius * std::sin(a)}, d2{radius * std::cos(b), radius * std::sin(b)};
        const Point c = fan.centre;
        polygon.contours.push_back({{c.x + d1.x, c.y + d1.y}, {c.x - d1.x, c.y - d1.y}, {c.x - d2.x, c.y - d2.y},
                                    {c.x + d2.x, c.y + d2.y}});
    }
    return FillScene{{polygon}};
}

class CrossingsThroughOnePoint : public ::testing::TestWithParam<Fan> {};

TEST_P(CrossingsThroughOnePoint, CoverAndFillTheArea) {
    const FillScene scene = fan_scene(GetParam());
    Arena arena = Arena::with_chunk(4096);
    const auto geometry = scene.tessellate(arena);
    ASSERT_TRUE(geometry);
    double area = 0;
    for (std::size_t t = 0; t < geometry->indices.size() / 3; ++t) area += triangle_area(*geometry, t);
    const double expected = scene.filled_area();
    EXPECT_NEAR(area, expected, 1e-4 * expected);
    std::mt19937 rng(7);
    std::uniform_real_distribution<double> sample(5.0, 95.0);
    for (int k = 0; k < 400; ++k) {
        const double x = sample(rng), y = sample(rng);
        if (scene.distance_to_edges(x, y) < 1e-2) continue;
        ASSERT_EQ(scene.filled_at(x, y), coverage_at(*geometry, x, y) > 0) << "at (" << x << ", " << y << ")";
    }
}

INSTANTIATE_TEST_SUITE_P(Fans, CrossingsThroughOnePoint,
                         ::testing::Values(Fan{"Few", 6, {50, 50}, nonzero_rule},
                                           Fan{"ManyNonzero", 30, {50, 50}, nonzero_rule},
                                           Fan{"ManyEvenOddOffGrid", 30, {50.3f, 49.7f}, even_odd_rule}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace qx::tess::testing
