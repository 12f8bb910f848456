// Edge set-up, contour input with collinear merging, edge orders, point map and sweep lists.
#include "panic_expect.hpp"
#include "qx_tess/clip_state.hpp"
#include "qx_tess/point_map.hpp"
#include "sweep_lists.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <numeric>
#include <random>
#include <tuple>
#include <vector>

namespace qx::tess {
namespace {

using testing::panic_message;
using testing::starts_with;

// A horizontal edge has no finite dx/dy, so the tests expect this value as its slope. It also
// sorts such an edge behind the other slopes that leave the same upper point.
constexpr float INF = std::numeric_limits<float>::infinity();

// Compares with ==, so -0.0 matches 0.0 and two infinite slopes match, while a NaN would not. The
// rule is left out, so a test that cares about it has to check it separately.
bool same(const TessEdge& a, const TessEdge& b) {
    return a.upper.x == b.upper.x && a.upper.y == b.upper.y && a.lower.x == b.lower.x && a.lower.y == b.lower.y &&
           a.delta == b.delta && (a.dxdy == b.dxdy);
}

TEST(EdgeSetup, SkipsZeroLengthSidesAndClosesThePolygon) {
    // Five points give five sides. The first side and the closing one both run from (0,0) to
    // (0,0), which leaves three edges.
    const std::vector<Point> points = {{0, 0}, {0, 0}, {10, 0}, {10, 10}, {0, 0}};
    // The last value is the rule index that the iterator passes on to its edges.
    EdgeIterator it{points, 0, 3};
    std::vector<TessEdge> edges;
    while (auto e = setup_solid_edge(it)) edges.push_back(*e);
    ASSERT_EQ(edges.size(), 3u);
    EXPECT_TRUE(same(edges[0], TessEdge{{0, 0}, {10, 0}, 3, INF, 1}));
    EXPECT_TRUE(same(edges[1], TessEdge{{10, 0}, {10, 10}, 3, 0, 1}));
    // This side runs from (10,10) back to (0,0), but the end with the smaller y is stored as
    // upper, so the reversal shows as delta -1. The slope is 10 / 10 = 1.
    EXPECT_TRUE(same(edges[2], TessEdge{{0, 0}, {10, 10}, 3, 1, -1}));
    EXPECT_EQ(edges[2].rule, 3u);

    // With no side of any length, the iterator has to reach its end and report that, not return a
    // zero-length edge.
    const std::vector<Point> equal = {{1, 1}, {1, 1}, {1, 1}};
    EdgeIterator none{equal, 0, 0};
    EXPECT_FALSE(setup_line_edge(none));
}

TEST(EdgeSetup, SlopeAndUpperEndDoNotDependOnDirection) {
    // The slope is 2 / 4 = 0.5 one way and -2 / -4 = 0.5 the other, so the direction survives in
    // delta alone.
    const auto forward = make_edge({0, 0}, {2, 4}, 0);
    const auto backward = make_edge({2, 4}, {0, 0}, 0);
    ASSERT_TRUE(forward && backward);
    EXPECT_EQ(forward->dxdy, 0.5f);
    EXPECT_EQ(backward->dxdy, 0.5f);
    EXPECT_EQ(forward->delta, 1);
    EXPECT_EQ(backward->delta, -1);
    EXPECT_EQ(backward->upper.x, 0.0f);
    EXPECT_FALSE(make_edge({-0.0f, 1}, {0.0f, 1}, 0));  // -0.0 and +0.0 are one point
}

TEST(AddContour, MergesCollinearRunsAndDropsDegenerateContours) {
    struct Case {
        const char* name;
        std::vector<Point> points;
        std::size_t edges;
    };
    // Merging also has to work across the start: (5,0) lies inside the side (0,0)-(10,0), so five
    // points give four edges. The spike runs out to x = 20 and back to 10, which leaves the single
    // edge (0,0)-(10,0). Points on one line, as in the turning-back case, enclose nothing and add
    // nothing.
    const std::vector<Case> cases = {
        {"two points", {{0, 0}, {5, 5}}, 0},
        {"all equal", {{2, 2}, {2, 2}, {2, 2}, {2, 2}}, 0},
        {"triangle", {{0, 0}, {10, 0}, {0, 10}}, 3},
        {"square starting mid-side", {{5, 0}, {10, 0}, {10, 10}, {0, 10}, {0, 0}}, 4},
        {"collinear run", {{0, 0}, {3, 0}, {6, 0}, {10, 0}, {10, 10}}, 3},
        {"turning back", {{0, 0}, {0, 2}, {0, 1}}, 0},
        {"repeated points", {{0, 0}, {0, 0}, {10, 0}, {10, 0}, {10, 10}, {10, 10}}, 3},
        {"spike", {{0, 0}, {10, 0}, {20, 0}, {10, 0}, {10, 10}}, 3},
    };
    for (const Case& c : cases) {
        Arena arena = Arena::with_chunk(4096);
        // A new state per case, so that the count below covers this contour alone.
        ClipState state(arena);
        SolidTessellator::add_contour(state.solid, c.points, 0);
        EXPECT_EQ(state.solid.edges.size(), c.edges) << c.name;
        for (const TessEdge& e : state.solid.edges) {
            EXPECT_FALSE(e.upper.x == e.lower.x && e.upper.y == e.lower.y) << c.name << ": zero-length edge";
        }
    }
}

TEST(AddContour, HorizontalEdgeRunningRightHasInfiniteSlopeAndPositiveDelta) {
    Arena arena = Arena::with_chunk(4096);
    ClipState state(arena);
    // Both ends of the first side have y = 0, so the smaller x decides which one is upper.
    LineTessellator::add_contour(state.line, std::vector<Point>{{0, 0}, {4, 0}, {0, 3}}, 2);
    ASSERT_EQ(state.line.edges.size(), 3u);
    EXPECT_TRUE(same(state.line.edges[0], TessEdge{{0, 0}, {4, 0}, 2, INF, 1}));
}

TEST(AddContour, NonFiniteCoordinateFailsAndAddsNothing) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    for (float bad : {nan, INF, -INF}) {
        Arena arena = Arena::with_chunk(4096);
        ClipState state(arena);
        // Three edges from a good contour go in first, so the final count can tell an undone
        // contour from an emptied list.
        SolidTessellator::add_contour(state.solid, std::vector<Point>{{0, 0}, {1, 0}, {1, 1}}, 0);
        const auto message = panic_message([&] {
            // The bad value sits in the third point, behind a side that is valid by itself, so an
            // edge added before the failure would show in the count.
            SolidTessellator::add_contour(state.solid, std::vector<Point>{{0, 0}, {5, 0}, {5, bad}, {0, 5}}, 0);
        });
        EXPECT_TRUE(starts_with(message, "Partial compare for Scalar failed: (")) << bad;
        EXPECT_EQ(state.solid.edges.size(), 3u) << "the failing contour left edges behind";
    }
}

TEST(EdgeOrder, SortsByUpperPointThenSlopeThenLongerFirst) {
    std::vector<TessEdge> edges = {
        *make_edge({0, 1}, {5, 1}, 0),    // horizontal, after others from the same point
        *make_edge({0, 1}, {2, 3}, 0),    // slope 1, shorter
        *make_edge({0, 1}, {4, 5}, 0),    // slope 1, longer: before the shorter
        *make_edge({0, 1}, {-1, 3}, 0),   // slope -0.5
        *make_edge({3, 0}, {3, 9}, 0),    // smaller upper.y first
        *make_edge({-2, 1}, {-2, 4}, 0),  // smaller upper.x
    };
    std::vector<TessEdge> many;
    // Thirty edges with five copies of each, so the longer list also has runs of equal keys.
    for (int k = 0; k < 5; ++k) many.insert(many.end(), edges.begin(), edges.end());
    for (auto* list : {&edges, &many}) {  // insertion sort and quicksort
        sort_edges(*list);
        for (std::size_t i = 0; i + 1 < list->size(); ++i) {
            const TessEdge& a = (*list)[i];
            const TessEdge& b = (*list)[i + 1];
            // Tuples compare from left to right. Negating lower.y puts the edge that reaches
            // further down first when start and slope are equal.
            const auto key = [](const TessEdge& e) { return std::tuple(e.upper.y, e.upper.x, e.dxdy, -e.lower.y); };
            EXPECT_LE(key(a), key(b)) << i;
        }
    }
    // The sorted list starts with (3,0), then (-2,1), then the four edges from (0,1): slope -0.5
    // at index 2, slope 1 ending at y = 5 at index 3, slope 1 ending at y = 3 at index 4, and the
    // horizontal one last.
    EXPECT_EQ(edges[0].upper.y, 0.0f);
    EXPECT_EQ(edges[2].dxdy, -0.5f);
    EXPECT_EQ(edges[3].lower.y, 5.0f);
    EXPECT_EQ(edges[5].dxdy, INF);

    // A NaN has no order against any number, so the sort has to stop with a message and not settle
    // on an arbitrary order.
    std::vector<TessEdge> with_nan = {edges[0], edges[1]};
    with_nan[1].upper.y = std::numeric_limits<float>::quiet_NaN();
    EXPECT_TRUE(starts_with(panic_message([&] { sort_edges(with_nan); }), "Partial compare for Scalar failed: ("));
}

TEST(EdgeOrder, EndOrderSortsByLowerPoint) {
    // Only the indices are sorted. Index 3 has y = 1, indices 2 and 0 share y = 2 and are ordered
    // by x (0 before 5), and index 1 has y = 3.
    const std::vector<Point> lower = {{5, 2}, {1, 3}, {0, 2}, {9, 1}};
    std::vector<std::uint64_t> order = {0, 1, 2, 3};
    sort_vertices_by_y(order, lower);
    EXPECT_EQ(order, (std::vector<std::uint64_t>{3, 2, 0, 1}));
    std::vector<std::uint64_t> out_of_range = {0, 7};
    EXPECT_TRUE(starts_with(panic_message([&] { sort_vertices_by_y(out_of_range, lower); }), "index out of bounds"));
}

// Random contours (runs up and down, shared points, horizontal and collinear edges, signed
// zeros) against a comparison sort of the same keys.
TEST(EdgeOrder, LargeListsMatchAComparisonSort) {
    // The fixed seed repeats the same lists on every run, so the round printed by a failure can be
    // reproduced.
    std::mt19937 rng(7);
    for (int round = 0; round < 200; ++round) {
        std::uniform_int_distribution<int> size(21, round < 150 ? 120 : 3000);
        // The grid has 13 x 13 = 169 points, so longer lists on it must repeat some of them.
        std::uniform_int_distribution<int> grid(-6, 6);
        std::uniform_real_distribution<float> coord(-50.0f, 50.0f);
        const bool on_grid = round % 2 == 0;
        std::vector<Point> points(size(rng));
        for (Point& p : points) {
            p = on_grid ? Point{float(grid(rng)), float(grid(rng))} : Point{coord(rng), coord(rng)};
            if (p.x == 0 && round % 4 == 0) p.x = -0.0f;
            // These rounds are odd and therefore off the grid. With one y for all points the edges
            // are horizontal with infinite slope, and upper.x alone decides the order.
            if (round % 10 == 5) p.y = 3.0f;  // one height for all
        }
        std::vector<TessEdge> edges;
        EdgeIterator iterator{points, 0, 0};
        while (auto e = setup_solid_edge(iterator)) edges.push_back(*e);
        const auto key = [](const TessEdge& e) {
            // Adding 0.0f turns -0.0 into +0.0, so both zeros give the same key.
            return std::tuple(e.upper.y + 0.0f, e.upper.x + 0.0f, e.dxdy, -e.lower.y);
        };
        std::vector<TessEdge> expected = edges;
        std::stable_sort(expected.begin(), expected.end(), [&](const auto& a, const auto& b) { return key(a) < key(b); });
        sort_edges(edges);
        ASSERT_EQ(edges.size(), expected.size());
        // Keys are compared, not whole edges: an edge and its reverse share a key but differ in
        // delta, and either may come first.
        for (std::size_t i = 0; i < edges.size(); ++i) ASSERT_EQ(key(edges[i]), key(expected[i])) << round << " " << i;

        std::vector<Point> lower;
        for (const TessEdge& e : edges) lower.push_back(e.lower);
        std::vector<std::uint64_t> order(lower.size());
        std::iota(order.begin(), order.end(), 0);
        // The lower points come from edges already sorted by their upper ends, so the indices are
        // shuffled to give the second sort a disordered start.
        std::shuffle(order.begin(), order.end(), rng);
        sort_vertices_by_y(order, lower);
        for (std::size_t i = 0; i + 1 < order.size(); ++i) {
            const Point a = lower[order[i]], b = lower[order[i + 1]];
            ASSERT_TRUE(a.y < b.y || (a.y == b.y && a.x <= b.x)) << round << " " << i;
        }
        // Runs after the order check because it destroys that order. With the length fixed, a lost
        // index would have to be replaced by a second copy of another.
        std::sort(order.begin(), order.end());
        ASSERT_TRUE(std::adjacent_find(order.begin(), order.end()) == order.end()) << "an index lost or doubled";
    }
}

TEST(CopyClipState, CopyCanGrowWithoutTouchingTheSource) {
    Arena arena = Arena::with_chunk(4096);
    ClipState source(arena);
    source.solid.rules.push(WindingRule{nonzero_rule, 0, 1, 0});
    SolidTessellator::add_contour(source.solid, std::vector<Point>{{0, 0}, {9, 0}, {9, 9}}, 0);
    source.tolerance = 0.25f;
    ClipState copy;
    copy_clip_state(copy, source, arena);
    // Growing the copy must leave the source at one rule and three edges; the copy ends with 3 + 3
    // = 6 edges.
    copy.solid.rules.push(WindingRule{even_odd_rule, 0, 1, 0});
    SolidTessellator::add_contour(copy.solid, std::vector<Point>{{1, 1}, {2, 1}, {2, 2}}, 1);
    // This edge came from the source, so shared storage would make the 42 show up there.
    copy.solid.edges[0].upper.x = 42;
    EXPECT_EQ(source.solid.rules.size(), 1u);
    EXPECT_EQ(source.solid.edges.size(), 3u);
    EXPECT_EQ(source.solid.edges[0].upper.x, 0.0f);
    EXPECT_EQ(copy.solid.edges.size(), 6u);
    EXPECT_EQ(copy.tolerance, 0.25f);
}

TEST(PointMap, ExactFloatKeys) {
    PointMap map;
    point_map_insert(map, 1.0f, 2.0f, 5);
    // A second insert at a known point overwrites its value and leaves the size at 1.
    point_map_insert(map, 1.0f, 2.0f, 9);
    EXPECT_EQ(map.size(), 1u);
    EXPECT_EQ(point_map_lookup(map, 1.0f, 2.0f), 9u);
    // Stored under -0.0 and looked up under 0.0: the zeros compare equal, so they must also reach
    // the same entry.
    point_map_insert(map, -0.0f, 3.0f, 1);
    EXPECT_EQ(point_map_lookup(map, 0.0f, 3.0f), 1u);
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // A NaN is not equal to itself, so both inserts add an entry, giving 1 + 1 + 2 = 4, and no
    // lookup finds them.
    point_map_insert(map, nan, 0.0f, 2);
    point_map_insert(map, nan, 0.0f, 3);
    EXPECT_EQ(map.size(), 4u);
    EXPECT_FALSE(point_map_lookup(map, nan, 0.0f));
    EXPECT_FALSE(point_map_lookup(PointMap{}, 1.0f, 2.0f));
    // Fills the map well past its first entries. None of these keys equals an earlier one: x = 1
    // comes with y = 1, not 2, and x = 0 with y = 0, not 3. The values 9 and 1 must therefore
    // survive.
    for (std::uint32_t i = 0; i < 1000; ++i) point_map_insert(map, float(i), float(i % 7), i);
    for (std::uint32_t i = 0; i < 1000; ++i) ASSERT_EQ(point_map_lookup(map, float(i), float(i % 7)), i);
    // Find or insert: a known point keeps its value, a new one takes the given value.
    EXPECT_EQ(point_map_find_or_insert(map, 1.0f, 2.0f, 77), 9u);
    EXPECT_EQ(point_map_find_or_insert(map, -0.0f, 3.0f, 77), 1u);
    EXPECT_EQ(point_map_find_or_insert(map, 0.5f, -2.0f, 77), 77u);
    EXPECT_EQ(point_map_lookup(map, 0.5f, -2.0f), 77u);
    EXPECT_EQ(point_map_find_or_insert(map, nan, 0.0f, 78), 78u);
}

TEST(PointMap, HashMirrorsYAndMarksItsSign) {
    EXPECT_EQ(PointMap::hash(0.0f, 0.0f), 0u);
    EXPECT_EQ(PointMap::hash(1.0f, 0.0f), 0x3F800000u);
    EXPECT_EQ(PointMap::hash(0.0f, 1.0f), 0x000001FCu);  // 0x3F800000 mirrored
    // The bits of -2.0f are 0xC0000000. Mirrored, the top two become the lowest two, which gives
    // 3, and the sign of y sets the top bit as well.
    EXPECT_EQ(PointMap::hash(0.0f, -2.0f), 0x80000003u);
}

// The list as a vector, checking prev links and the tail.
std::vector<std::uint64_t> walk(const ActiveEdgeList& list) {
    std::vector<std::uint64_t> order;
    // Starting from NO_INDEX checks that the head has no predecessor, and makes an empty list
    // expect NO_INDEX as its tail.
    std::uint64_t prev = NO_INDEX;
    for (std::uint64_t e = list.head; e != NO_INDEX; e = list.next[e]) {
        EXPECT_EQ(list.prev[e], prev);
        order.push_back(e);
        prev = e;
    }
    EXPECT_EQ(list.tail, prev);
    return order;
}

TEST(ActiveEdgeList, InsertRemoveReplaceAndSwapKeepAValidList) {
    Arena arena = Arena::with_chunk(4096);
    ActiveEdgeList list{arena_array<std::uint64_t>(arena, 6), arena_array<std::uint64_t>(arena, 6)};
    // The new entry goes in front of the second argument, or at the end for NO_INDEX, and the
    // return value is its predecessor. Inserting 3 before 1 therefore returns 0.
    EXPECT_EQ(list.insert(0, NO_INDEX), NO_INDEX);
    EXPECT_EQ(list.insert(1, NO_INDEX), 0u);
    EXPECT_EQ(list.insert(2, 0), NO_INDEX);  // new head
    EXPECT_EQ(list.insert(3, 1), 0u);
    EXPECT_EQ(walk(list), (std::vector<std::uint64_t>{2, 0, 3, 1}));
    struct Swap {
        std::uint64_t a, b;
        std::vector<std::uint64_t> after;
    };
    // The swaps build on each other: each starts from the order the previous one left. Neighbours
    // are tried both ways round because their links point at each other.
    const Swap swaps[] = {
        {0, 3, {2, 3, 0, 1}},  // neighbours
        {0, 3, {2, 0, 3, 1}},  // neighbours, other order
        {2, 1, {1, 0, 3, 2}},  // head and tail
        {0, 2, {1, 2, 3, 0}},  // one entry between
        {3, 3, {1, 2, 3, 0}},  // itself
    };
    for (const Swap& s : swaps) {
        list.swap(s.a, s.b);
        EXPECT_EQ(walk(list), s.after) << s.a << " <-> " << s.b;
    }
    list.replace(2, 5);
    EXPECT_EQ(walk(list), (std::vector<std::uint64_t>{1, 5, 3, 0}));
    // Removes the head and then the tail, so both ends of the list have to move.
    list.remove(1);
    list.remove(0);
    EXPECT_EQ(walk(list), (std::vector<std::uint64_t>{5, 3}));
    // With two entries left, the pair is neighbours and also head and tail, so the links and both
    // ends change in one swap.
    list.swap(5, 3);
    EXPECT_EQ(walk(list), (std::vector<std::uint64_t>{3, 5}));
    // The arrays hold entries 0 to 5, so 6 is the first index out of range.
    EXPECT_TRUE(starts_with(panic_message([&] { list.remove(6); }), "index out of bounds"));
}

TEST(CoincidenceRings, LinkAndUnlink) {
    Arena arena = Arena::with_chunk(4096);
    CoincidenceRings rings{arena_array<std::uint64_t>(arena, 3), arena_array<std::uint64_t>(arena, 3)};
    // An edge on its own is a ring of one that points to itself; linking relies on this start.
    for (std::uint64_t e = 0; e < 3; ++e) rings.ring_prev[e] = rings.ring_next[e] = e;
    rings.link(1, 0);
    rings.link(2, 0);  // just before 0: 0 -> 1 -> 2 -> 0
    EXPECT_EQ(rings.ring_next[0], 1u);
    EXPECT_EQ(rings.ring_next[1], 2u);
    EXPECT_EQ(rings.ring_next[2], 0u);
    // Taking 1 out must join its neighbours, leaving 0 and 2 pointing at each other, and turn 1
    // back into a ring of one.
    rings.unlink(1);
    EXPECT_TRUE(rings.alone(1));
    EXPECT_EQ(rings.ring_next[0], 2u);
    EXPECT_EQ(rings.ring_prev[0], 2u);
}

}  // namespace
}  // namespace qx::tess
