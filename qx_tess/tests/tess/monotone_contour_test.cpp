#include "panic_expect.hpp"
#include "qx_tess/monotone_contour.hpp"

#include <gtest/gtest.h>

#include <vector>

namespace qx::tess {
namespace {

using testing::panic_message;
using testing::starts_with;
constexpr ContourSide L = ContourSide::Left;
constexpr ContourSide R = ContourSide::Right;

struct V {
    float x, y;
    ContourSide side;
    bool operator==(const V&) const = default;
};

std::vector<V> vertices(const ContourList& list, std::uint64_t i) {
    std::vector<V> out;
    for (const ContourVertex& v : list[i].vertices) out.push_back({v.x, v.y, v.side});
    return out;
}

class Contours : public ::testing::Test {
protected:
    Arena arena = Arena::with_chunk(4096);
    ContourList list{arena};
};

TEST_F(Contours, StartAndClose) {
    const auto point = start_contour(list, 3, 3, 1);
    const auto segment = start_contour(list, 1, 4, 1);
    EXPECT_EQ(vertices(list, point), (std::vector<V>{{3, 1, L}}));
    EXPECT_EQ(vertices(list, segment), (std::vector<V>{{1, 1, L}, {4, 1, R}}));
    // The last vertex already (x1, y): only (x2, y, Right), and nothing when x1 = x2 too.
    const auto c = start_contour(list, 0, 0, 0);
    push_left_chain_vertex(list, c, 2, 5);
    close_contour(list, c, 2, 6, 5);
    EXPECT_EQ(vertices(list, c), (std::vector<V>{{0, 0, L}, {2, 5, L}, {6, 5, R}}));
    close_contour(list, c, 6, 6, 5);
    EXPECT_EQ(list[c].vertices.size(), 3u);
}

TEST_F(Contours, MergeResolvedFromTheLeftOrTheRight) {
    // push_contour_edge then a left vertex: a ends at it, b takes it after its merge vertex.
    auto a = start_contour(list, 0, 0, 0);
    auto b = start_contour(list, 10, 10, 0);
    EXPECT_EQ(push_contour_edge(list, a, b, 5, 5, 4), b);
    EXPECT_EQ(list[a].next, b);
    EXPECT_EQ(list[b].prev, a);
    EXPECT_EQ(push_left_chain_vertex(list, a, 1, 8), b);
    EXPECT_EQ(vertices(list, a), (std::vector<V>{{0, 0, L}, {5, 4, R}, {1, 8, L}}));
    EXPECT_EQ(vertices(list, b), (std::vector<V>{{10, 0, L}, {5, 4, L}, {1, 8, L}}));
    EXPECT_EQ(list[a].next, NO_INDEX);
    EXPECT_EQ(list[b].prev, NO_INDEX);

    // The same merge then a right vertex on b: only b gains it, the chain stays.
    a = start_contour(list, 0, 0, 0);
    b = start_contour(list, 10, 10, 0);
    push_contour_edge(list, a, b, 5, 5, 4);
    push_contour_vertex(list, b, 9, 8);
    EXPECT_EQ(vertices(list, b), (std::vector<V>{{10, 0, L}, {5, 4, L}, {9, 8, R}}));
    EXPECT_EQ(list[a].next, b);
    // From the right: b closes at the vertex, a carries on with it on its right chain.
    EXPECT_EQ(push_right_chain_vertex(list, b, 9, 9), a);
    EXPECT_EQ(vertices(list, a), (std::vector<V>{{0, 0, L}, {5, 4, R}, {9, 9, R}}));
    EXPECT_EQ(vertices(list, b).back(), (V{9, 9, L}));
    EXPECT_EQ(list[a].next, NO_INDEX);
}

TEST_F(Contours, SecondMergeResolvesTheFirstSoChainsStayShort) {
    auto a = start_contour(list, 0, 0, 0);
    auto b = start_contour(list, 10, 10, 0);
    auto c = start_contour(list, 20, 20, 0);
    const auto r = push_contour_edge(list, a, b, 5, 5, 4);
    // b's right side meets c: the pending merge of a and b is resolved at the new merge point.
    const auto r2 = push_contour_edge(list, r, c, 15, 15, 6);
    EXPECT_EQ(r2, c);
    EXPECT_EQ(list[a].next, c);
    EXPECT_EQ(list[c].prev, a);
    EXPECT_EQ(list[b].next, NO_INDEX);
    EXPECT_EQ(list[b].prev, NO_INDEX);
    EXPECT_EQ(vertices(list, b), (std::vector<V>{{10, 0, L}, {5, 4, L}, {15, 6, L}}));
    EXPECT_EQ(vertices(list, a), (std::vector<V>{{0, 0, L}, {5, 4, R}, {15, 6, R}}));
}

TEST_F(Contours, SplitTakesTheLowerOfTheLastLeftAndRightVertices) {
    // Last left vertex at y = 5, last right vertex at y = 7, hole point (3, 9).
    auto m = start_contour(list, 0, 6, 0);
    push_left_chain_vertex(list, m, 1, 5);
    push_contour_vertex(list, m, 6, 7);
    const auto [left, right] = find_left_contour_index(list, m, 3, 3, 9);
    EXPECT_EQ(left, m);
    EXPECT_EQ(vertices(list, right), (std::vector<V>{{6, 7, R}, {3, 9, L}}));
    EXPECT_EQ(vertices(list, m).back(), (V{3, 9, R}));

    // At the height of the lowest vertex with x1 < x2: no vertex at x1 in the new contour.
    auto n = start_contour(list, 0, 8, 0);
    push_contour_vertex(list, n, 8, 4);
    const auto [l2, r2] = find_left_contour_index(list, n, 2, 5, 4);
    EXPECT_EQ(l2, n);
    EXPECT_EQ(vertices(list, r2), (std::vector<V>{{8, 4, R}, {5, 4, L}}));
    EXPECT_EQ(vertices(list, n).back(), (V{2, 4, R}));

    // Left vertex lower: the new contour is the left part.
    auto k = start_contour(list, 0, 8, 0);
    push_left_chain_vertex(list, k, 1, 6);
    const auto [l3, r3] = find_left_contour_index(list, k, 3, 3, 9);
    EXPECT_EQ(r3, k);
    EXPECT_EQ(vertices(list, l3), (std::vector<V>{{1, 6, L}, {3, 9, R}}));
    EXPECT_EQ(vertices(list, k).back(), (V{3, 9, L}));
}

TEST_F(Contours, CyclicChainsAndBadIndicesFailInsteadOfLooping) {
    const auto a = start_contour(list, 0, 0, 0);
    const auto b = start_contour(list, 1, 1, 0);
    list[a].next = b;
    list[b].next = a;
    list[a].prev = b;
    list[b].prev = a;
    EXPECT_TRUE(starts_with(panic_message([&] { close_contour(list, a, 0, 0, 1); }),
                            "Infinite loop detected in `close_contour`"));
    EXPECT_TRUE(starts_with(panic_message([&] { find_left_contour_index(list, a, 0, 0, 1); }),
                            "Infinite loop detected in `find_left_contour_index`"));
    EXPECT_TRUE(starts_with(panic_message([&] { push_contour_vertex(list, 7, 0, 0); }), "index out of bounds"));
}

}  // namespace
}  // namespace qx::tess
