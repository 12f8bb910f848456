/*
 * Checks a tree of boxes, each with a layer number and a value, that finds the accepted leaf on
 * the highest layer containing a point or overlapping a box. The tests build it in two ways, by
 * inserting leaves one at a time and by handing over a full list, and expect both to answer alike.
 * A query takes a scratch object and a predicate and returns a pointer to the leaf, or null if
 * nothing fits. The last test compares both trees with a plain scan over the same random leaves.
 */
#include "capture/layered_rtree.hpp"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <limits>
#include <random>
#include <string>
#include <vector>

namespace qx::core::capture {
namespace {

struct Link {
    bool external;
    std::string name;
};

// The generic parameter lets one predicate serve trees of Link and of int.
const auto ACCEPT_ALL = [](const auto&) { return true; };

TEST(LayeredRTree, PointQueriesPickTheTopmostAcceptedLeaf) {
    LayeredRTree<Link> links;
    links.insert(Box::from_corners(10, 10, 0, 0), 0, {false, "inner"});    // corners in any order
    links.insert(Box::from_corners(5, 5, 15, 15), 1, {true, "outer"});
    links.insert(Box::from_corners(100, 100, 110, 110), 2, {false, "far"});
    LayeredRTreeScratch scratch;

    EXPECT_EQ(links.query_point(7, 7, scratch, ACCEPT_ALL)->value.name, "outer");
    const auto skip_external = [](const auto& leaf) { return !leaf.value.external; };
    // Rejecting the topmost leaf must not end the search: (7, 7) lies in both inner and outer, so
    // with the external one refused the answer drops to layer 0.
    EXPECT_EQ(links.query_point(7, 7, scratch, skip_external)->value.name, "inner");
    EXPECT_EQ(links.query_point(2, 2, scratch, ACCEPT_ALL)->value.name, "inner");
    EXPECT_EQ(links.query_point(10, 5, scratch, ACCEPT_ALL), nullptr) << "a border point hits nothing";
    // x 10 is on the border of inner, which spans 0 to 10, but well inside outer, which spans 5 to
    // 15.
    EXPECT_EQ(links.query_point(10, 7, scratch, ACCEPT_ALL)->value.name, "outer");
    EXPECT_EQ(links.query_point(50, 50, scratch, ACCEPT_ALL), nullptr) << "inside the root box, in no leaf";
    // A query must leave the scratch empty whether it hit or missed, since the same object is
    // passed to the next one.
    EXPECT_TRUE(scratch.empty());

    EXPECT_EQ(links.query_box(Box::from_corners(9, 9, 200, 200), scratch, ACCEPT_ALL)->value.name, "far");
    EXPECT_EQ(links.query_box(Box::from_corners(15, 0, 20, 20), scratch, ACCEPT_ALL), nullptr)
        << "boxes sharing an edge do not overlap";
    EXPECT_TRUE(scratch.empty());
}

TEST(LayeredRTree, AnEmptyTreeHitsNothing) {
    LayeredRTree<int> empty;
    LayeredRTreeScratch scratch;
    EXPECT_EQ(empty.envelope().box, Box::empty());
    EXPECT_EQ(empty.envelope().layer, 0u);
    const float max = std::numeric_limits<float>::max();
    // Even a box over the whole finite float range must not overlap the envelope of an empty tree.
    EXPECT_EQ(empty.query_box({-max, -max, max, max}, scratch, ACCEPT_ALL), nullptr);
    EXPECT_EQ(empty.query_point(0, 0, scratch, ACCEPT_ALL), nullptr);
    const LayeredRTree<int> bulk_empty{std::vector<LayeredRTree<int>::Leaf>{}};
    EXPECT_EQ(bulk_empty.query_point(0, 0, scratch, ACCEPT_ALL), nullptr);
}

TEST(LayeredRTree, UnorderableCoordinatesAreNeverHitAndDoNotStopAnything) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    std::vector<LayeredRTree<int>::Leaf> leaves;
    LayeredRTree<int> inserted;
    for (int i = 0; i < 200; ++i) {
        // Every third box has NaN for both x bounds, and ordered comparisons with NaN are false.
        // These boxes are mixed with normal ones because a NaN that spoiled a shared bounding box
        // or the ordering of leaves could make leaf 10 unreachable.
        const Box box = i % 3 == 0 ? Box{nan, 0, nan, 1} : Box{float(i), 0, float(i) + 2, 2};
        leaves.push_back({box, std::uint64_t(i), i});
        inserted.insert(box, i, i);
    }
    const LayeredRTree<int> bulk(leaves);
    LayeredRTreeScratch scratch;
    for (const LayeredRTree<int>* tree : std::array<const LayeredRTree<int>*, 2>{&bulk, &inserted}) {
        const auto* hit = tree->query_point(10.5f, 1, scratch, ACCEPT_ALL);
        ASSERT_NE(hit, nullptr);
        EXPECT_EQ(hit->value, 10);  // 9 is unorderable; 10 covers (10, 12)
    }
}

// Topmost point and box queries against a linear scan, for bulk-loaded and inserted trees.
TEST(LayeredRTree, QueriesAgreeWithALinearScan) {
    std::mt19937 random(7);
    std::uniform_real_distribution<float> coordinate(0, 1000);
    std::uniform_real_distribution<float> side(0, 60);
    constexpr int LEAVES = 3000;
    constexpr int QUERIES = 100'000;
    std::vector<LayeredRTree<int>::Leaf> leaves;
    for (int i = 0; i < LEAVES; ++i) {
        const float x = coordinate(random);
        const float y = coordinate(random);
        // Layers repeat (as bins do in the merger), so only the layer of the answer is compared.
        leaves.push_back({Box::from_corners(x, y, x + side(random), y + side(random)), random() % 700, i});
    }
    const LayeredRTree<int> bulk(leaves);
    LayeredRTree<int> inserted;
    for (const auto& leaf : leaves) {
        inserted.insert(leaf.box, leaf.layer, leaf.value);
    }
    EXPECT_EQ(bulk.envelope().layer, inserted.envelope().layer);
    // One leaf in five is refused, so a refused leaf can lie above an accepted one and must not
    // hide it.
    const auto accept = [](const LayeredRTree<int>::Leaf& leaf) { return leaf.value % 5 != 0; };

    LayeredRTreeScratch scratch;
    int hits = 0;
    for (int q = 0; q < QUERIES; ++q) {
        const bool point_query = q % 2 == 0;
        const float x = coordinate(random);
        const float y = coordinate(random);
        const Box box = Box::from_corners(x, y, x + side(random) / 4, y + side(random) / 4);
        // -1 stands for no hit and sorts below layer 0, so hits and misses go through the same
        // comparison further down.
        std::int64_t expected = -1;
        for (const auto& leaf : leaves) {
            const bool hit = point_query ? leaf.box.contains_strictly(x, y) : leaf.box.overlaps_strictly(box);
            if (hit && accept(leaf)) {
                expected = std::max<std::int64_t>(expected, leaf.layer);
            }
        }
        hits += expected >= 0;
        for (const LayeredRTree<int>* tree : std::array<const LayeredRTree<int>*, 2>{&bulk, &inserted}) {
            const auto* found =
                point_query ? tree->query_point(x, y, scratch, accept) : tree->query_box(box, scratch, accept);
            const std::int64_t layer = found == nullptr ? -1 : std::int64_t(found->layer);
            ASSERT_EQ(layer, expected) << (point_query ? "point" : "box") << " query " << q;
            // Since layers repeat, an equal layer does not prove a correct answer: a different
            // leaf of that layer could have come back. The leaf itself is therefore checked
            // against the predicate and the query.
            if (found != nullptr) {
                ASSERT_TRUE(accept(*found));
                ASSERT_TRUE(point_query ? found->box.contains_strictly(x, y) : found->box.overlaps_strictly(box));
            }
        }
    }
    EXPECT_GT(hits, QUERIES / 4);  // the queries do reach leaves
    EXPECT_TRUE(scratch.empty());
}

}  // namespace
}  // namespace qx::core::capture
