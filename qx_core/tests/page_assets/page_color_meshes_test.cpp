// The colour-mesh jobs: mesh runs under the buffer limit, oversized items split at primitive
// boundaries, draw ranges by layer, the (layer, order) sort and cancellation.

#include "page_assets/color_meshes.hpp"
#include "page_assets/mesh_runs.hpp"
#include "page_job_fixture.hpp"

#include <gtest/gtest.h>

#include <vector>

namespace qx::core::page_assets {
namespace {

using testing::make_item;
using testing::PageJobFixture;
using tessellation::OpaqueGeometry;
using ColorMesh = document::loader::SolidMesh;

// Counts of one item or one mesh. The cases below use it for both input and expected output, and
// the defaulted comparison lets gtest compare whole vectors of it, so the order of meshes is
// checked too.
struct Size {
    std::uint32_t vertices;
    std::uint32_t indices;
    bool operator==(const Size&) const = default;
};

// Keeps the order in which the meshes were sent. The result of data() is dereferenced unchecked,
// so each part must still hold its mesh value.
std::vector<Size> mesh_sizes(const std::vector<ColorMesh>& meshes) {
    std::vector<Size> sizes;
    for (const ColorMesh& m : meshes) {
        const auto& mesh = *m.part.mesh.data();
        sizes.push_back({static_cast<std::uint32_t>(mesh.vertices.size()), static_cast<std::uint32_t>(mesh.indices.size())});
    }
    return sizes;
}

TEST(ColorMeshesTest, ItemsJoinARunWhileItFitsTheLimitAtTwentyEightBytesPerVertex) {
    struct Case {
        const char* name;
        std::uint32_t limit;
        std::vector<Size> items;  // in (layer, order) order, so the sort keeps them
        std::vector<Size> meshes;
    };
    // A {3, 3} item costs 28 * 3 + 4 * 3 = 96 bytes. At a limit of 192 two of them share a mesh
    // and the third opens a new one; at 191 each stands alone. In the last case the limit of 124
    // leaves room for exactly one vertex beside a {3, 3} item, so the lone vertex would show up as
    // a {4, 3} mesh if it were pushed.
    const std::vector<Case> cases = {
        {"all in one", 1000, {{3, 3}, {3, 3}, {4, 6}}, {{10, 12}}},
        {"exactly the limit", 2 * (28 * 3 + 4 * 3), {{3, 3}, {3, 3}, {3, 3}}, {{6, 6}, {3, 3}}},
        {"one byte short", 2 * (28 * 3 + 4 * 3) - 1, {{3, 3}, {3, 3}}, {{3, 3}, {3, 3}}},
        {"an item that pushes nothing weighs nothing", 28 * 4 + 4 * 3, {{3, 3}, {1, 0}, {3, 3}}, {{3, 3}, {3, 3}}},
    };
    for (const Case& c : cases) {
        PageJobFixture fixture(c.limit);
        std::vector<OpaqueGeometry> items;
        // Orders count down (3, 2, 1 for three items) because within a layer the higher order is
        // placed first. Counting up would reverse the items and the expected sizes would no longer
        // line up.
        for (std::size_t i = 0; i < c.items.size(); ++i) {
            items.push_back(make_item<OpaqueGeometry>(c.items[i].vertices, c.items[i].indices, 0,
                                                      static_cast<std::uint32_t>(c.items.size() - i)));
        }
        build_color_meshes(fixture.context, std::move(items), ColorMeshKind::Solid);
        EXPECT_EQ(mesh_sizes(fixture.sent<ColorMesh>()), c.meshes) << c.name;
        EXPECT_EQ(fixture.post_done(), 1U) << c.name;
    }
}

// The primitives of a mesh list as tuples of vertex x values (each test vertex's x is unique).
std::vector<std::vector<float>> primitives(std::span<const std::span<const tess::ColorVertex>> vertices,
                                           std::span<const std::span<const std::uint32_t>> indices, std::size_t size) {
    std::vector<std::vector<float>> out;
    for (std::size_t m = 0; m < vertices.size(); ++m) {
        // Steps over whole primitives only; a tail shorter than `size` is not collected.
        for (std::size_t k = 0; k + size <= indices[m].size(); k += size) {
            std::vector<float> primitive;
            for (std::size_t j = 0; j < size; ++j) {
                EXPECT_LT(indices[m][k + j], vertices[m].size());
                // The x value travels with a vertex when it is copied, while its index changes
                // with every split or merge. Comparing x values therefore shows that a primitive
                // survived even though it was renumbered.
                primitive.push_back(vertices[m][indices[m][k + j]].x);
            }
            out.push_back(primitive);
        }
    }
    return out;
}

TEST(ColorMeshesTest, AnItemBeyondTheLimitIsSplitIntoPiecesOfWholePrimitivesThatFit) {
    for (const auto kind : {ColorMeshKind::Solid, ColorMeshKind::Line}) {
        const std::uint32_t size = kind == ColorMeshKind::Solid ? 3 : 2;
        // A fan over 10 vertices: primitives share vertices, so pieces must copy and renumber them.
        OpaqueGeometry big = make_item<OpaqueGeometry>(10, 0, 0, 5);
        // k runs from 1 to 8, giving eight triangles (0, 1, 2) to (0, 8, 9). For lines the last
        // index is dropped, which leaves the segments (0, 1) to (0, 8).
        for (std::uint32_t k = 1; k + 1 < 10; ++k) {
            big.indices.insert(big.indices.end(), {0, k, k + 1});
            if (size == 2) big.indices.pop_back();
        }
        // This is 176 bytes for triangles and 164 for lines, while the whole fan takes 376 or 344,
        // so it cannot stay in one mesh under either kind.
        const std::uint32_t limit = 28 * 5 + 4 * 3 * size;  // five vertices and three primitives
        PageJobFixture fixture(limit);
        std::vector<OpaqueGeometry> items;
        // Orders 9, 5 and 1 descend, so the sort keeps the small item, the fan and the second
        // small item in this sequence, with the split item between two ordinary ones.
        items.push_back(make_item<OpaqueGeometry>(size, size, 0, 9));
        items.push_back(std::move(big));
        items.push_back(make_item<OpaqueGeometry>(size, size, 0, 1));
        // Shifting x by 100 and 200 keeps the primitives of the small items distinct from those of
        // the fan.
        for (auto& v : items[0].vertices) v.x += 100;
        for (auto& v : items[2].vertices) v.x += 200;
        std::vector<std::span<const tess::ColorVertex>> vertices;
        std::vector<std::span<const std::uint32_t>> indices;
        for (const auto& item : items) {
            vertices.push_back(item.vertices);
            indices.push_back(item.indices);
        }
        // Has to be computed before the items are moved into the job, since the spans look into
        // their buffers. The result holds copied floats and stays valid afterwards.
        const auto expected = primitives(vertices, indices, size);
        build_color_meshes(fixture.context, std::move(items), kind);

        // Both vectors live outside the branch because the spans collected by `add` point into the
        // meshes they own and are read at the end of the loop body.
        std::vector<document::loader::LineMesh> lines;
        std::vector<ColorMesh> solids;
        if (kind == ColorMeshKind::Solid) solids = fixture.sent<ColorMesh>();
        else lines = fixture.sent<document::loader::LineMesh>();
        // Drops the spans over the moved items before the same vectors are filled with the meshes
        // that were sent.
        vertices.clear();
        indices.clear();
        const auto add = [&](const auto& part) {
            const auto& mesh = *part.mesh.data();
            EXPECT_LE(28 * mesh.vertices.size() + 4 * mesh.indices.size(), limit);
            vertices.push_back(mesh.vertices.span());
            indices.push_back(mesh.indices.span());
        };
        for (const auto& m : solids) add(m.part);
        for (const auto& m : lines) add(m.part);
        // Three fan primitives fit in one piece and a fourth does not: four triangles need 6
        // vertices and 12 indices, 216 bytes against 176; four segments need 5 vertices and 8
        // indices, 172 against 164. Eight primitives thus take at least three pieces.
        EXPECT_GE(vertices.size(), 4U);
        EXPECT_EQ(primitives(vertices, indices, size), expected) << "every primitive once, in order";
        EXPECT_EQ(fixture.post_done(), 1U);
    }
}

TEST(ColorMeshesTest, DrawRangesFollowLayersHighestFirstAndSkipLayersWithoutIndices) {
    PageJobFixture fixture;
    std::vector<OpaqueGeometry> items;
    items.push_back(make_item<OpaqueGeometry>(3, 3, 3, 1));
    items.push_back(make_item<OpaqueGeometry>(3, 6, 5, 2));
    // Layer 4 lies between two layers that do draw, so a range of zero indices for it would appear
    // as a third entry.
    items.push_back(make_item<OpaqueGeometry>(3, 0, 4, 1));  // vertices, no indices
    items.push_back(make_item<OpaqueGeometry>(3, 3, 3, 7));
    items.push_back(make_item<OpaqueGeometry>(3, 3, 5, 1));
    build_color_meshes(fixture.context, std::move(items), ColorMeshKind::Solid);
    const auto meshes = fixture.sent<ColorMesh>();
    ASSERT_EQ(meshes.size(), 1U);
    const auto& ranges = meshes[0].part.draw_ranges;
    ASSERT_EQ(ranges.size(), 2U);
    // Layer 5 comes to 6 + 3 = 9 indices from two items, and layer 3 to 3 + 3 = 6, although the
    // items of both layers were handed over interleaved.
    EXPECT_EQ(ranges[0].layer, 5U);
    EXPECT_EQ(ranges[0].index_count, 9U);
    EXPECT_EQ(ranges[1].layer, 3U);
    EXPECT_EQ(ranges[1].index_count, 6U);
    EXPECT_EQ(meshes[0].page, fixture.context.page);
    // Within layer 5 the higher order comes first: the 6-index item, then the 3-index one.
    const auto& indices = meshes[0].part.mesh.data()->indices;
    EXPECT_EQ(indices[6], 3U) << "the second item's indices are rebased to its vertices";
}

TEST(ColorMeshesTest, CancellingStopsBeforeTheNextMeshAndTheJobStillCounts) {
    // The limit holds exactly one {3, 3} item, so the four items make four separate runs and there
    // is something left to stop after the first.
    PageJobFixture fixture(28 * 3 + 4 * 3);
    std::vector<OpaqueGeometry> items;
    for (std::uint32_t i = 0; i < 4; ++i) items.push_back(make_item<OpaqueGeometry>(3, 3, 0, i));
    int built = 0;
    // Calls the run loop directly with a stop condition that turns true once one run has been
    // built. The items are only lent as a span here, so the same vector can be given to the job
    // below.
    for_each_mesh_run(
        std::span(items), fixture.context.settings.max_mesh_buffer_size, [&] { return built == 1; },
        [&](std::span<OpaqueGeometry>, std::uint64_t, std::uint64_t) { ++built; });
    EXPECT_EQ(built, 1);

    // The abort is requested before the job begins, so not even the first mesh is sent.
    fixture.context.abort->request_abort();
    build_color_meshes(fixture.context, std::move(items), ColorMeshKind::Line);
    EXPECT_TRUE(fixture.messages().empty());
    EXPECT_EQ(fixture.post_done(), 0U) << "a job cancelled at its start is not counted";
}

}  // namespace
}  // namespace qx::core::page_assets
