// Build and query times of the layered R-tree over 100,000 leaves (page links, annotations and
// the geometry merger's bins all use it).

#include "capture/layered_rtree.hpp"

#include <benchmark/benchmark.h>

#include <random>
#include <vector>

namespace {

using qx::core::capture::Box;
using qx::core::capture::LayeredRTree;
using qx::core::capture::LayeredRTreeScratch;

constexpr int LEAVES = 100'000;

// The fixed seed gives each benchmark the same leaves. The draws inside the braces are made left
// to right, so the data is reproducible. Leaf 7 has both layer 7 and value 7: layers are unique
// and rising.
std::vector<LayeredRTree<int>::Leaf> random_leaves() {
    std::mt19937 random(1);
    std::uniform_real_distribution<float> coordinate(0, 10'000);
    std::uniform_real_distribution<float> side(0, 40);
    std::vector<LayeredRTree<int>::Leaf> leaves;
    leaves.reserve(LEAVES);
    for (int i = 0; i < LEAVES; ++i) {
        const float x = coordinate(random);
        const float y = coordinate(random);
        leaves.push_back({Box{x, y, x + side(random), y + side(random)}, std::uint64_t(i), i});
    }
    return leaves;
}

void bulk_load(benchmark::State& state) {
    const auto leaves = random_leaves();
    for (auto _ : state) {
        LayeredRTree<int> tree(leaves);
        benchmark::DoNotOptimize(tree);
    }
    state.SetItemsProcessed(state.iterations() * LEAVES);
}
BENCHMARK(bulk_load)->Unit(benchmark::kMillisecond);

// Leaves go in by rising layer, the order in which they were generated, and the growing tree is
// destroyed inside the timed loop.
void insert_one_by_one(benchmark::State& state) {
    const auto leaves = random_leaves();
    for (auto _ : state) {
        LayeredRTree<int> tree;
        for (const auto& leaf : leaves) {
            tree.insert(leaf.box, leaf.layer, leaf.value);
        }
        benchmark::DoNotOptimize(tree);
    }
    state.SetItemsProcessed(state.iterations() * LEAVES);
}
BENCHMARK(insert_one_by_one)->Unit(benchmark::kMillisecond);

// Half the queries pass the first leaf they reach, as the merger's and the links' tests often do.
template <bool BOX_QUERY>
void query(benchmark::State& state) {
    const LayeredRTree<int> tree(random_leaves());
    LayeredRTreeScratch scratch;
    // A seed other than the leaves' own; with the same one the first query would fall exactly on
    // the first leaf's corner.
    std::mt19937 random(2);
    std::uniform_real_distribution<float> coordinate(0, 10'000);
    // Rejects odd values, so a query often has to go on past a hit. With a mean leaf area of 400,
    // a point lies in about 0.4 leaves and a 20 × 20 box meets about 1.6.
    const auto accept = [](const LayeredRTree<int>::Leaf& leaf) { return leaf.value % 2 == 0; };
    for (auto _ : state) {
        const float x = coordinate(random);
        const float y = coordinate(random);
        const auto* found = BOX_QUERY ? tree.query_box(Box{x, y, x + 20, y + 20}, scratch, accept)
                                      : tree.query_point(x, y, scratch, accept);
        benchmark::DoNotOptimize(found);
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(query<false>)->Name("point_query");
BENCHMARK(query<true>)->Name("box_query");

}  // namespace

BENCHMARK_MAIN();
