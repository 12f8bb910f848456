// The libFuzzer target of the mesh cutting: items of random vertex and index counts, a random
// mesh buffer limit and primitive size go through split_oversized_items and for_each_mesh_run.
// Besides the sanitizers it checks that every item's primitives survive in order with the same
// vertices, that every piece of a split item fits the limit unless it is one primitive, that no
// piece keeps an unused vertex, and that the runs cover the items in order, each within the limit
// unless it holds one item that pushes, with the vertex and index totals of what they hold.

#include "page_assets/mesh_runs.hpp"

#include <fuzzer/FuzzedDataProvider.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace {

using namespace qx::core::page_assets;

void check(bool condition, const char* what) {
    if (!condition) {
        std::fprintf(stderr, "broken: %s\n", what);
        std::abort();
    }
}

struct Vertex {
    std::uint32_t value;  // unique per vertex of the input
};

struct Item {
    std::vector<Vertex> vertices;
    std::vector<std::uint32_t> indices;
    std::uint64_t layer = 0;
    std::uint32_t order = 0;  // the input item it comes from
};

// The vertex values an item's indices name, in order.
std::vector<std::uint32_t> named(const Item& item) {
    std::vector<std::uint32_t> out;
    for (const std::uint32_t index : item.indices) out.push_back(item.vertices.at(index).value);
    return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* bytes, std::size_t size) {
    FuzzedDataProvider data(bytes, size);
    const std::uint32_t primitive = data.ConsumeBool() ? TRIANGLE_LIST : LINE_LIST;
    const std::uint32_t limit = data.ConsumeIntegralInRange<std::uint32_t>(1, 4096);
    const std::size_t count = data.ConsumeIntegralInRange<std::size_t>(0, 12);
    std::vector<Item> items(count);
    std::uint32_t next_value = 0;
    for (std::size_t i = 0; i < count; ++i) {
        Item& item = items[i];
        item.order = static_cast<std::uint32_t>(i);
        item.layer = data.ConsumeIntegralInRange<std::uint64_t>(0, 3);
        const auto vertices = data.ConsumeIntegralInRange<std::uint32_t>(0, 96);
        const auto indices = data.ConsumeIntegralInRange<std::uint32_t>(0, 300);
        for (std::uint32_t v = 0; v < vertices; ++v) item.vertices.push_back({next_value++});
        for (std::uint32_t k = 0; vertices != 0 && k < indices; ++k) {
            item.indices.push_back(data.ConsumeIntegralInRange<std::uint32_t>(0, vertices - 1));
        }
    }
    const std::vector<Item> input = items;

    split_oversized_items(items, limit, primitive);
    std::size_t at = 0;
    for (const Item& original : input) {
        const bool oversized = run_bytes(original.vertices.size(), original.indices.size()) > limit;
        if (!oversized || original.indices.empty()) {
            check(at < items.size() && items[at].order == original.order, "a fitting item stays whole");
            check(named(items[at]) == named(original), "a fitting item keeps its indices");
            ++at;
            continue;
        }
        std::vector<std::uint32_t> joined;
        while (at < items.size() && items[at].order == original.order) {
            const Item& piece = items[at++];
            check(piece.layer == original.layer, "a piece keeps the item's fields");
            check(!piece.indices.empty(), "no empty piece");
            check(run_bytes(piece.vertices.size(), piece.indices.size()) <= limit ||
                      piece.indices.size() < 2 * std::size_t{primitive},
                  "a piece of more than one primitive fits the limit");
            std::vector<bool> used(piece.vertices.size());
            for (const std::uint32_t index : piece.indices) {
                check(index < piece.vertices.size(), "a piece's index names its own vertex");
                used[index] = true;
            }
            for (const bool u : used) check(u, "a piece keeps only the vertices it uses");
            const auto part = named(piece);
            joined.insert(joined.end(), part.begin(), part.end());
        }
        check(joined == named(original), "the pieces hold the item's primitives in order");
    }
    check(at == items.size(), "nothing but pieces and items");

    std::size_t covered = 0;
    for_each_mesh_run(
        std::span(items), limit, [] { return false; },
        [&](std::span<Item> run, std::uint64_t vertices, std::uint64_t indices) {
            check(!run.empty() && run.data() == items.data() + covered, "runs follow each other");
            std::uint64_t v = 0, n = 0, pushing = 0;
            for (const Item& item : run) {
                if (item.vertices.empty() || item.indices.empty()) continue;
                v += item.vertices.size();
                n += item.indices.size();
                ++pushing;
            }
            check(v == vertices && n == indices, "run totals count what pushes");
            check(pushing <= 1 || run_bytes(vertices, indices) <= limit, "a run of several pushing items fits");
            covered += run.size();
        });
    for (std::size_t i = covered; i < items.size(); ++i) {
        check(items[i].vertices.empty() || items[i].indices.empty(), "only items that push nothing are left over");
    }
    return 0;
}
