// Placements per second of the atlas packer, fed largest first as the atlas builders do.

#include "page_assets/atlas_packer.hpp"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <random>
#include <vector>

namespace {

using namespace qx::core::page_assets;

void place_cells(benchmark::State& state) {
    // The fixed seed gives the same 4096 cells, with sides of 4 to 63, on every run.
    std::mt19937 random(3);
    std::vector<std::pair<std::uint32_t, std::uint32_t>> cells(4096);
    for (auto& [w, h] : cells) {
        w = 4 + random() % 60;
        h = 4 + random() % 60;
    }
    // Orders by the longer side, descending, so cells[0] has the largest one.
    std::sort(cells.begin(), cells.end(),
              [](auto a, auto b) { return std::max(a.first, a.second) > std::max(b.first, b.second); });
    std::int64_t placed = 0;
    for (auto _ : state) {
        AtlasPackState packer = start_atlas(4096, 4096, cells[0].first, cells[0].second);
        // Starts at 1 because start_atlas already took the size of cell 0.
        for (std::size_t i = 1; i < cells.size(); ++i) {
            auto placement = place_atlas_rect(packer, cells[i].first, cells[i].second);
            if (!placement) {
                // A cell that finds no room opens a fresh atlas with its own size, so it still
                // counts as placed below.
                packer = start_atlas(4096, 4096, cells[i].first, cells[i].second);
            }
            benchmark::DoNotOptimize(placement);
        }
        placed += std::int64_t(cells.size());
    }
    state.SetItemsProcessed(placed);
}
BENCHMARK(place_cells);

}  // namespace

BENCHMARK_MAIN();
