// The image-mesh job: tile margins by mip count, level placement, mask entries within the storage
// budget, and the atlas oracles: every level of a placed tile equals the tile's level with its
// margins the clamped edge texels, and sampling at a vertex's rewritten coordinates gives the
// texel it stood for (transposed tiles included).

#include "page_assets/image_meshes.hpp"
#include "atlas_fixture.hpp"
#include "page_job_fixture.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <map>

namespace qx::core::page_assets {
namespace {

using testing::PageJobFixture;
using tessellation::ImageItem;
using ImageMeshRecord = document::loader::ImageMesh;
using namespace testing;

void expect_vertices_sample_their_texels(const Tiles& tiles, const ImageMeshRecord& message) {
    expect_atlas_vertices_sample_their_texels(tiles, message.textures, message.mesh, message.mesh.indices.size());
}

// A missing message fails the count check and then throws at at(0), so callers go on only with a
// real mesh.
ImageMeshRecord only_image_mesh(PageJobFixture& fixture) {
    auto meshes = fixture.sent<ImageMeshRecord>();
    EXPECT_EQ(meshes.size(), 1U);
    return std::move(meshes.at(0));
}

TEST(ImageMeshesTest, TileMarginsGrowWithTheMipCountUpToSixteen) {
    // Up to two levels need no margin. From three levels on it doubles with each level, 1, 2, 4,
    // 8, and stays at 16 from seven levels. The value covers both sides together: the seven-level
    // tile below gets 8 on each side.
    const std::uint32_t margins[] = {0, 0, 1, 2, 4, 8, 16, 16, 16};
    for (std::uint32_t levels = 1; levels <= 9; ++levels) {
        EXPECT_EQ(tile_margin(levels), margins[levels - 1]) << levels << " levels";
    }
}

TEST(ImageMeshesTest, LevelPlacementScalesPositionSizeAndPads) {
    const AtlasSlot slot{8, 8, 100, 60, 8, 8, 8, 8, 0};
    EXPECT_EQ(level_placement(slot, 116, 76, 0), (LevelPlacement{8, 8, 100, 60, {8, 8, 8, 8}}));
    EXPECT_EQ(level_placement(slot, 116, 76, 1), (LevelPlacement{4, 4, 50, 30, {4, 4, 4, 4}}));
    // At level 6 everything is divided by 64. The width 100 gives 1, the height 60 would give 0
    // and is held at 1, and position and pads of 8 drop to 0.
    EXPECT_EQ(level_placement(slot, 116, 76, 6), (LevelPlacement{0, 0, 1, 1, {0, 0, 0, 0}}));
}

TEST(ImageMeshesTest, EveryLevelOfAPlacedTileEqualsItsSourceWithClampedMargins) {
    Tiles tiles;
    tiles.tiles.emplace(1, make_tile(1, 100, 60, 7));
    PageJobFixture fixture;
    build_image_meshes(fixture.context, tiles.find(), {tile_item(tiles, 1)});
    const ImageMeshRecord mesh = only_image_mesh(fixture);
    ASSERT_EQ(mesh.textures.size(), 1U);
    const ImageBuffer atlas = atlas_buffer(mesh.textures[0]);
    // Seven levels mean a margin of 16, split evenly over opposite sides, so the atlas is 100 + 16
    // by 60 + 16.
    ASSERT_EQ(atlas.width, 116U);
    ASSERT_EQ(atlas.height, 76U);
    ASSERT_EQ(atlas.mip_level_count, 7U);
    const ImageBuffer& source = tiles.tiles.at(1).image;
    // A single tile sits in the corner of the atlas behind its 8-texel margins. The slot is
    // written out by hand, so the expected positions do not come from the job under test.
    const AtlasSlot slot{8, 8, 100, 60, 8, 8, 8, 8, 0};
    for (std::uint32_t level = 0; level < 7; ++level) {
        const LevelPlacement at = level_placement(slot, 116, 76, level);
        // The compared area includes the pads, so margin texels are checked at each level as well
        // as the tile itself.
        const auto x0 = at.x - at.pads.left, x1 = at.x + at.width + at.pads.right;
        const auto y0 = at.y - at.pads.top, y1 = at.y + at.height + at.pads.bottom;
        for (std::uint32_t y = y0; y < y1; ++y) {
            for (std::uint32_t x = x0; x < x1; ++x) {
                // Clamping first moves a margin position to the nearest tile texel, and
                // subtracting then gives the source column. At level 0, x = 3 becomes 8 and column
                // 0, and x = 110 becomes 107 and column 99.
                const auto c = std::clamp(x, at.x, at.x + at.width - 1) - at.x;
                const auto r = std::clamp(y, at.y, at.y + at.height - 1) - at.y;
                ASSERT_EQ(texel_at(atlas, level, x, y), texel_at(source, level, c, r))
                    << "level " << level << " at " << x << ", " << y;
            }
        }
    }
    expect_vertices_sample_their_texels(tiles, mesh);
}

TEST(ImageMeshesTest, UnmaskedTilesGetNoMaskIndexAndLevelsBeyondTheirChainStayZero) {
    Tiles tiles;
    tiles.tiles.emplace(1, make_tile(1, 8, 8, 1));
    PageJobFixture fixture;
    build_image_meshes(fixture.context, tiles.find(), {tile_item(tiles, 1)});
    const ImageMeshRecord mesh = only_image_mesh(fixture);
    for (const auto& v : mesh.mesh.vertices.span()) EXPECT_EQ(v.mask_index, gpu_assets::NO_MASK_INDEX);
    const AtlasImage& atlas = mesh.textures.at(0);
    ASSERT_TRUE(atlas.mask_words.has_value());
    // Even without masks the word list is present and holds a single zero, so it is not empty.
    EXPECT_EQ(atlas.mask_words->size(), 1U);
    EXPECT_EQ((*atlas.mask_words)[0], 0U);
    // An 8 by 8 atlas has the sizes 8, 4, 2 and 1, although the tile brings only its first level.
    // The bytes from level 1 onward have no source and must remain zero.
    EXPECT_EQ(atlas.texture.mip_level_count, 4U);
    const ImageBuffer buffer = atlas_buffer(atlas);
    for (std::size_t at = buffer.level_offset(1); at < buffer.bytes.size(); ++at) EXPECT_EQ(buffer.bytes[at], 0);
}

TEST(ImageMeshesTest, AMaskBeyondTheRemainingBudgetClosesTheAtlas) {
    struct Case {
        std::uint32_t budget_words;
        std::size_t atlases;
    };
    // Two tiles of 4 mask words need 12 words each.
    for (const Case c : {Case{24, 1}, Case{23, 2}, Case{5, 2}}) {
        Tiles tiles;
        tiles.tiles.emplace(1, make_tile(1, 8, 8, 1, 4));
        tiles.tiles.emplace(2, make_tile(2, 8, 4, 1, 4));
        PageJobFixture fixture;
        // The setting is in bytes and the cases count 32-bit words, hence the factor of 4.
        fixture.context.settings.max_storage_buffer_size = c.budget_words * 4;
        build_image_meshes(fixture.context, tiles.find(), {tile_item(tiles, 1), tile_item(tiles, 2)});
        const ImageMeshRecord mesh = only_image_mesh(fixture);
        ASSERT_EQ(mesh.textures.size(), c.atlases) << c.budget_words;
        const auto first_mask = [&](std::uint64_t key) {
            for (const auto& v : mesh.mesh.vertices.span()) {
                if (v.x == static_cast<float>(key)) return v.mask_index;
            }
            return 0U;
        };
        EXPECT_EQ(first_mask(1), 0U);
        // The mask index is a word offset within the tile's own atlas: 12 behind the first entry
        // when both share one, and back to 0 in a new atlas.
        EXPECT_EQ(first_mask(2), c.atlases == 1 ? 12U : 0U);
        for (const AtlasImage& atlas : mesh.textures) {
            const auto& words = *atlas.mask_words;
            EXPECT_EQ(words.size(), c.atlases == 1 ? 24U : 12U);
            EXPECT_EQ(words[0], 1U) << "the header's level count";
            EXPECT_EQ(words[8], 0xA5A5A5A5U) << "the mask follows its header";
        }
        expect_vertices_sample_their_texels(tiles, mesh);
    }
}

TEST(ImageMeshesTest, TransposedTilesAndRangesByLayerAndOrderDescending) {
    Tiles tiles;
    tiles.tiles.emplace(1, make_tile(1, 20, 20, 1));
    tiles.tiles.emplace(2, make_tile(2, 4, 10, 1));
    tiles.tiles.emplace(3, make_tile(3, 3, 3, 1));
    PageJobFixture fixture;
    build_image_meshes(fixture.context, tiles.find(),
                       {tile_item(tiles, 2, 1, 0), tile_item(tiles, 1, 1, 4), tile_item(tiles, 3, 6, 0)});
    const ImageMeshRecord mesh = only_image_mesh(fixture);
    ASSERT_EQ(mesh.textures.size(), 1U);
    ASSERT_EQ(mesh.draw_ranges.size(), 2U);
    EXPECT_EQ(mesh.draw_ranges[0].layer, 6U);
    EXPECT_EQ(mesh.draw_ranges[1].layer, 1U);
    // Layer 6 comes first with the 3 * 3 = 9 vertices of tile 3, so vertex 9 is the first of layer
    // 1.
    EXPECT_EQ(mesh.mesh.vertices[9].x, 1.0f) << "order 4 before order 0 within layer 1";
    const auto v = mesh.mesh.vertices.span();
    const auto first = std::find_if(v.begin(), v.end(), [](const auto& x) { return x.x == 2.0f; });
    ASSERT_NE(first, v.end());
    // The first two vertices of tile 2 are neighbours in one row of the tile. An unchanged u means
    // that the step between them runs down the atlas, so its rows are stored as columns.
    EXPECT_EQ(first[0].u, first[1].u) << "tile 2 lies transposed";
    expect_vertices_sample_their_texels(tiles, mesh);
}

}  // namespace
}  // namespace qx::core::page_assets
