/*
 * Checks the byte layout of the GPU vertex types and the rules by which vertices and indices are
 * collected into meshes. A builder is given exact capacities, filled through push, then consumed
 * by build, which insists that both capacities are used up. Faults in sizing stop with a panic,
 * whose text the tests capture and compare. An immediate mesh takes the other path: it is made
 * straight from the caller's lists, with no builder.
 */
#include "gpu_assets/mesh.hpp"
#include "gpu_assets/vertex.hpp"
#include "panic_capture.hpp"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstring>
#include <vector>

namespace qx::core::gpu_assets {
namespace {

using testing::panic_message;

// Each vertex carries its own index in x, so a test can tell from x which vertex of which piece
// ended up at a given place.
std::vector<ColorVertex> color_vertices(std::size_t count) {
    std::vector<ColorVertex> vertices(count);
    for (std::size_t i = 0; i < count; ++i) {
        vertices[i] = {float(i), -float(i), pack_blend_mode_z(std::uint32_t(i)), pack_color(1, 2, 3, 4)};
    }
    return vertices;
}

TEST(VertexFormats, BytesAreTheGpuLayout) {
    // The order needs 25 bits, one more than the 24 below the blend mode byte: 0x1000001 &
    // 0xFFFFFF = 1. An unmasked order would spill into the blend mode.
    const ImageVertex vertex{1.5f, -2.0f, pack_blend_mode_z(0x1000001, BlendMode::Luminosity),
                             pack_color(0x11, 0x22, 0x33, 0x44), 0.25f, 0.75f, NO_MASK_INDEX};
    std::uint8_t bytes[sizeof(ImageVertex)];
    std::memcpy(bytes, &vertex, sizeof bytes);
    // Order 0x1000001 wraps to z = 1; the blend mode sits in byte 11.
    EXPECT_EQ(bytes[8], 1);
    EXPECT_EQ(bytes[9], 0);
    EXPECT_EQ(bytes[10], 0);
    EXPECT_EQ(bytes[11], 15);
    EXPECT_EQ(bytes[12], 0x11);  // r at the lowest address
    EXPECT_EQ(bytes[15], 0x44);
    float u;
    std::memcpy(&u, bytes + 16, 4);
    EXPECT_EQ(u, 0.25f);
    // All four bytes of the mask index are set when there is no mask, so the byte order does not
    // matter here.
    for (int i = 24; i < 28; ++i) {
        EXPECT_EQ(bytes[i], 0xFF);
    }
    EXPECT_EQ(pack_blend_mode_z(0x1000001), 1u);

    // The attributes group fields rather than naming them: x, y, z and colour fill the four words
    // at offset 0, u, v and the mask index the three words from byte 16. Reading floats as Uint32
    // keeps their bits unchanged.
    const auto& image = vertex_layout<ImageVertex>;
    ASSERT_EQ(image.attributes.size(), 2u);
    EXPECT_EQ(image.attributes[0].format, VertexFormat::Uint32x4);
    EXPECT_EQ(image.attributes[1].format, VertexFormat::Uint32x3);
    EXPECT_EQ(image.attributes[1].offset, 16u);
    EXPECT_EQ(image.attributes[1].shader_location, 1u);
    EXPECT_EQ(vertex_layout<ColorVertex>.attributes[0].format, VertexFormat::Uint32x4);
    EXPECT_EQ(vertex_layout<HighlightVertex>.attributes[0].format, VertexFormat::Float32x2);
}

TEST(VertexFormats, OpaqueWhiteSurvivesAFloatAttributeBitExact) {
    // The word of opaque white reads as a NaN; it must travel as bits, never be converted.
    const std::uint32_t white = pack_color(255, 255, 255, 255);
    // All exponent bits set with a nonzero mantissa make a NaN. NaN never equals itself, so the
    // round trip is compared as integers.
    const float as_float = std::bit_cast<float>(white);
    EXPECT_TRUE(std::isnan(as_float));
    EXPECT_EQ(std::bit_cast<std::uint32_t>(as_float), 0xFFFFFFFFu);
}

TEST(VitrelMeshBuilder, RebasesIndicesOnTheVerticesAlreadyWritten) {
    VitrelMeshBuilder<ColorVertex> builder(12, 9);
    const auto first = color_vertices(8);
    // Eight vertices are pushed but the indices reach only 2. The next piece must therefore be
    // shifted by the vertex count, 8, and not by the highest index plus one, 3.
    builder.push(first, std::vector<std::uint32_t>{0, 1, 2});
    const auto quad = color_vertices(4);
    builder.push(quad, std::vector<std::uint32_t>{0, 1, 2, 0, 2, 3});
    const VitrelMesh<ColorVertex> mesh = std::move(builder).build();
    EXPECT_FALSE(mesh.immediate);
    const std::vector<std::uint32_t> indices(mesh.indices.span().begin(), mesh.indices.span().end());
    EXPECT_EQ(indices, (std::vector<std::uint32_t>{0, 1, 2, 8, 9, 10, 8, 10, 11}));
    // Vertex 9 is the quad's vertex 1, since the first piece takes places 0 to 7.
    EXPECT_EQ(mesh.vertices[9].x, 1.0f);

    // A copy of the mesh shares its arrays.
    const VitrelMesh<ColorVertex> copy = mesh;
    EXPECT_EQ(copy.vertices.data(), mesh.vertices.data());
    EXPECT_EQ(copy.indices.data(), mesh.indices.data());
}

TEST(VitrelMeshBuilder, EmptyPiecesChangeNothingAndCheckNothing) {
    VitrelMeshBuilder<ImageVertex> builder(0, 0);
    const std::vector<ImageVertex> three(3);
    const std::vector<std::uint32_t> six{0, 1, 2, 0, 2, 3};
    // With capacity 0, three vertices would be too many if they were counted, so a piece without
    // indices has to be skipped before the capacity check. The next push shows the same for
    // indices without vertices.
    builder.push(three, {});
    builder.push({}, six);
    EXPECT_EQ(builder.vertex_count(), 0u);
    EXPECT_EQ(builder.index_count(), 0u);
    const auto mesh = std::move(builder).build();  // capacities 0 and 0: full at once
    EXPECT_TRUE(mesh.vertices.empty());
    EXPECT_TRUE(mesh.indices.empty());
}

TEST(VitrelMeshBuilder, SizingFaultsStopWithTheirMessages) {
    const auto four = color_vertices(4);
    const std::vector<std::uint32_t> six{0, 1, 2, 0, 2, 3};
    struct Case {
        const char* name;
        std::size_t vertex_capacity;
        std::size_t index_capacity;
        bool build;
        const char* message;
    };
    // The third row breaks both limits and expects the vertex message, which fixes the order of
    // the checks. The last fills all 6 indices but 4 of 5 vertices: one list short is enough to
    // refuse the build.
    const Case cases[] = {
        {"vertices", 3, 6, false, "Tried to push too many vertices (4); capacity left: 3"},
        {"indices", 9, 5, false, "Tried to push too many indices (6); capacity left: 5"},
        {"both: vertices first", 1, 1, false, "Tried to push too many vertices (4); capacity left: 1"},
        {"not full", 5, 6, true, "Tried to build a `VitrelMesh` from a builder that wasn't full"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(panic_message([&] {
                      VitrelMeshBuilder<ColorVertex> builder(c.vertex_capacity, c.index_capacity);
                      builder.push(four, six);
                      if (c.build) {
                          (void)std::move(builder).build();
                      }
                  }),
                  c.message)
            << c.name;
    }
    // Exactly full succeeds.
    EXPECT_EQ(panic_message([&] {
                  VitrelMeshBuilder<ColorVertex> builder(4, 6);
                  builder.push(four, six);
                  (void)std::move(builder).build();
              }),
              "");
}

TEST(VitrelMeshBuilder, BuildingAListKeepsOrderAndStopsAtTheFirstShortBuilder) {
    std::vector<VitrelMeshBuilder<ColorVertex>> builders;
    builders.emplace_back(1, 1);
    builders.emplace_back(2, 2);
    builders[0].push(color_vertices(1), std::vector<std::uint32_t>{0});
    builders[1].push(color_vertices(2), std::vector<std::uint32_t>{1, 0});
    const auto meshes = build_meshes(std::move(builders));
    ASSERT_EQ(meshes.size(), 2u);
    EXPECT_EQ(meshes[1].indices.size(), 2u);

    EXPECT_EQ(panic_message([] {
                  std::vector<VitrelMeshBuilder<ColorVertex>> short_list;
                  // This builder is full at zero, so the panic comes from the second one, which
                  // still lacks a vertex.
                  short_list.emplace_back(0, 0);
                  short_list.emplace_back(1, 0);
                  (void)build_meshes(std::move(short_list));
              }),
              "Tried to build a `VitrelMesh` from a builder that wasn't full");
}

TEST(VitrelMesh, ImmediateHighlightMeshCopiesTheCallersLists) {
    std::vector<HighlightVertex> quad{{0, 0}, {1, 0}, {1, 1}, {0, 1}};
    std::vector<std::uint32_t> indices{0, 1, 2, 0, 2, 3};
    const auto mesh = VitrelMesh<HighlightVertex>::new_immediate(quad, indices);
    // Changing the caller's lists after the mesh is made would show through if the mesh merely
    // pointed at them.
    quad[0].x = 9;
    indices[0] = 7;
    EXPECT_TRUE(mesh.immediate);
    EXPECT_EQ(mesh.vertices[0].x, 0.0f);
    EXPECT_EQ(mesh.indices[0], 0u);
    EXPECT_EQ(mesh.indices.size(), 6u);
}

}  // namespace
}  // namespace qx::core::gpu_assets
