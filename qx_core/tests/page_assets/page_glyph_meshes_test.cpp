// The glyph-mesh job: glyph cells with their gutter, one copy per distinct glyph, new atlases when
// the packer is full, rotated glyphs, and the atlas oracle: sampling an atlas at a vertex's
// rewritten texture coordinates gives the glyph texel at its original ones.

#include "page_assets/glyph_meshes.hpp"
#include "page_job_fixture.hpp"
#include "panic_capture.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <map>

namespace qx::core::page_assets {
namespace {

using testing::PageJobFixture;
using tessellation::GlyphItem;
using GlyphMeshRecord = document::loader::GlyphMesh;

// A glyph image whose texel (c, r) holds (glyph, c, r, 255).
ImageBuffer glyph_image(std::uint32_t glyph, std::uint32_t width, std::uint32_t height) {
    ImageBuffer image = new_image_buffer(1, width, height);
    auto bytes = image.bytes.writable();
    for (std::uint32_t r = 0; r < height; ++r) {
        for (std::uint32_t c = 0; c < width; ++c) {
            // Rows are stored top to bottom with four bytes per texel. In a 32-wide image, texel
            // (2, 1) starts at (1 * 32 + 2) * 4 = 136.
            const std::size_t at = (std::size_t{r} * width + c) * 4;
            // Each value is cut to one byte, so columns and rows identify a texel only while they
            // stay below 256; the glyphs here are at most 64 wide. The constant 255 in the last
            // byte sets every glyph texel apart from an all-zero gutter.
            bytes[at] = static_cast<std::uint8_t>(glyph);
            bytes[at + 1] = static_cast<std::uint8_t>(c);
            bytes[at + 2] = static_cast<std::uint8_t>(r);
            bytes[at + 3] = 255;
        }
    }
    return image;
}

struct Glyphs {
    std::map<std::int32_t, ImageBuffer> images;  // font key 7 only
    // The returned function captures `this`, so the Glyphs object must outlive every job that uses
    // it. Another font key or an unknown glyph gives nullopt, which is how the last test produces
    // a missing image.
    FindGlyphImage find() const {
        return [this](std::uint64_t font, std::int32_t glyph) -> std::optional<ImageBuffer> {
            const auto found = images.find(glyph);
            if (font != 7 || found == images.end()) return std::nullopt;
            return found->second;
        };
    }
    // emplace leaves an existing entry alone, so adding the same glyph id twice keeps the first
    // image.
    void add(std::int32_t glyph, std::uint32_t width, std::uint32_t height) {
        images.emplace(glyph, glyph_image(static_cast<std::uint32_t>(glyph), width, height));
    }
};

// The item carries one vertex per texel, with the glyph id in x and the texel number in y, and
// this is what the atlas check reads back. The image must have been added before, as at() throws
// for an unknown id.
GlyphItem glyph_item(const Glyphs& glyphs, std::int32_t glyph, std::uint64_t layer = 0, std::uint32_t order = 0) {
    const ImageBuffer& image = glyphs.images.at(glyph);
    auto item = testing::texel_item<GlyphItem>(static_cast<std::uint64_t>(glyph), image.width, image.height, layer, order);
    item.font_key = 7;
    item.glyph_id = glyph;
    return item;
}

std::array<std::uint8_t, 4> texel(const AtlasImage& atlas, std::uint32_t x, std::uint32_t y) {
    const std::size_t at = (std::size_t{y} * atlas.texture.size.width + x) * 4;
    return {atlas.pixels[at], atlas.pixels[at + 1], atlas.pixels[at + 2], atlas.pixels[at + 3]};
}

// Every vertex, sampled in its atlas at its rewritten coordinates, shows the texel it stood for.
void expect_atlases_show_their_glyphs(const Glyphs& glyphs, const GlyphMeshRecord& message) {
    const auto& mesh = message.mesh;
    for (std::size_t a = 0; a < message.textures.size(); ++a) {
        const AtlasImage& atlas = message.textures[a];
        // An atlas owns the indices from its first_index up to that of the next atlas; the last
        // one runs to the end of the index list.
        const std::size_t end = a + 1 < message.textures.size() ? message.textures[a + 1].first_index : mesh.indices.size();
        for (std::size_t i = atlas.first_index; i < end; ++i) {
            const gpu_assets::ImageVertex& v = mesh.vertices[mesh.indices[i]];
            const auto glyph = static_cast<std::int32_t>(v.x);
            const auto& image = glyphs.images.at(glyph);
            const auto number = static_cast<std::uint32_t>(v.y);
            // Scaling by the atlas size and truncating picks the texel that contains the
            // coordinate, so a coordinate anywhere inside that texel gives the same answer.
            const auto x = static_cast<std::uint32_t>(v.u * static_cast<float>(atlas.texture.size.width));
            const auto y = static_cast<std::uint32_t>(v.v * static_cast<float>(atlas.texture.size.height));
            // The texel number is turned back into column and row by the glyph's own width: number
            // 20 in a 6-wide glyph is column 2, row 3. Going through the original image keeps the
            // check valid for glyphs that lie rotated in the atlas.
            const std::array<std::uint8_t, 4> want{static_cast<std::uint8_t>(glyph),
                                                   static_cast<std::uint8_t>(number % image.width),
                                                   static_cast<std::uint8_t>(number / image.width), 255};
            ASSERT_EQ(texel(atlas, x, y), want) << "glyph " << glyph << " texel " << number << " atlas " << a;
        }
    }
}

// The count check only records a failure, so with no mesh at all at() throws instead of reading
// past the end. Moving out of the local vector avoids copying the mesh record.
GlyphMeshRecord only_glyph_mesh(PageJobFixture& fixture) {
    auto meshes = fixture.sent<GlyphMeshRecord>();
    EXPECT_EQ(meshes.size(), 1U);
    return std::move(meshes.at(0));
}

TEST(GlyphMeshesTest, OneGlyphMakesAnAtlasOfItsCellWithAZeroGutter) {
    Glyphs glyphs;
    glyphs.add(1, 32, 40);
    PageJobFixture fixture;
    build_glyph_meshes(fixture.context, glyphs.find(), {glyph_item(glyphs, 1)});
    const GlyphMeshRecord mesh = only_glyph_mesh(fixture);
    ASSERT_EQ(mesh.textures.size(), 1U);
    const AtlasImage& atlas = mesh.textures[0];
    // The cell is the glyph plus one gutter texel on the right and at the bottom: 32 + 1 by 40 +
    // 1. The two loops below read just that last column and last row.
    EXPECT_EQ(atlas.texture.size.width, 33U);
    EXPECT_EQ(atlas.texture.size.height, 41U);
    EXPECT_EQ(atlas.texture.mip_level_count, 1U);
    for (std::uint32_t y = 0; y < 41; ++y) EXPECT_EQ(texel(atlas, 32, y), (std::array<std::uint8_t, 4>{}));
    for (std::uint32_t x = 0; x < 33; ++x) EXPECT_EQ(texel(atlas, x, 40), (std::array<std::uint8_t, 4>{}));
    expect_atlases_show_their_glyphs(glyphs, mesh);
    EXPECT_EQ(fixture.post_done(), 1U);
}

TEST(GlyphMeshesTest, AGlyphAsWideAsTheTextureLimitGetsNoGutterOnThatSide) {
    Glyphs glyphs;
    glyphs.add(1, 64, 10);
    PageJobFixture fixture;
    // The limit equals the glyph's width, so a 65-wide cell could not be placed. The gutter is
    // given up on that side only, and the height still grows from 10 to 11.
    fixture.context.settings.max_texture_width = 64;
    build_glyph_meshes(fixture.context, glyphs.find(), {glyph_item(glyphs, 1)});
    const GlyphMeshRecord mesh = only_glyph_mesh(fixture);
    EXPECT_EQ(mesh.textures.at(0).texture.size.width, 64U);
    EXPECT_EQ(mesh.textures.at(0).texture.size.height, 11U);
    expect_atlases_show_their_glyphs(glyphs, mesh);
}

TEST(GlyphMeshesTest, RepeatedGlyphsShareOneSlotAndDrawRangesRunByLayerAndOrderAscending) {
    Glyphs glyphs;
    glyphs.add(1, 8, 8);
    glyphs.add(2, 6, 9);
    PageJobFixture fixture;
    // The last two arguments are layer and order. Expected is layer 2 with orders 0 and 3, then
    // layer 4: ascending, the reverse of the colour meshes.
    build_glyph_meshes(fixture.context, glyphs.find(),
                       {glyph_item(glyphs, 1, 4, 1), glyph_item(glyphs, 2, 2, 0), glyph_item(glyphs, 1, 2, 3)});
    const GlyphMeshRecord mesh = only_glyph_mesh(fixture);
    ASSERT_EQ(mesh.textures.size(), 1U);
    ASSERT_EQ(mesh.draw_ranges.size(), 2U);
    EXPECT_EQ(mesh.draw_ranges[0].layer, 2U);
    // Glyph 2 has 6 * 9 = 54 texels and glyph 1 has 8 * 8 = 64, with one index for each.
    EXPECT_EQ(mesh.draw_ranges[0].index_count, 54U + 64U);
    EXPECT_EQ(mesh.draw_ranges[1].layer, 4U);
    // Layer 2 holds glyph 2 (order 0) then glyph 1 (order 3); both copies of glyph 1 map alike.
    EXPECT_EQ(mesh.mesh.vertices[0].x, 2.0f);
    const auto& v = mesh.mesh.vertices;
    // Vertex 54 is the first of glyph 1 in layer 2, and the one 64 further on is the first of its
    // repeat in layer 4. Equal coordinates show that both read the same atlas slot.
    EXPECT_EQ(v[54].u, v[54 + 64].u);
    EXPECT_EQ(v[54].v, v[54 + 64].v);
    expect_atlases_show_their_glyphs(glyphs, mesh);
}

TEST(GlyphMeshesTest, AFullPackerStartsASecondAtlasWhoseRangesFollowTheFirst) {
    Glyphs glyphs;
    // Each 40 by 40 glyph needs a 41 by 41 cell, and two of them take 82 texels in a row or
    // column. In a 64 by 64 texture every glyph therefore gets an atlas to itself.
    for (std::int32_t g = 1; g <= 3; ++g) glyphs.add(g, 40, 40);
    PageJobFixture fixture;
    fixture.context.settings.max_texture_width = 64;
    fixture.context.settings.max_texture_height = 64;
    build_glyph_meshes(fixture.context, glyphs.find(),
                       {glyph_item(glyphs, 1, 1), glyph_item(glyphs, 2, 2), glyph_item(glyphs, 3, 3)});
    const GlyphMeshRecord mesh = only_glyph_mesh(fixture);
    ASSERT_EQ(mesh.textures.size(), 3U);
    EXPECT_EQ(mesh.textures[0].range_start, 0U);
    for (std::size_t a = 1; a < 3; ++a) {
        // The ranges of neighbouring atlases must meet without gap or overlap, as each atlas draws
        // its own part of the shared draw_ranges list. Each glyph adds 40 * 40 = 1600 indices,
        // hence the first_index steps.
        EXPECT_EQ(mesh.textures[a - 1].range_end, mesh.textures[a].range_start);
        EXPECT_EQ(mesh.textures[a].first_index, 1600U * a);
    }
    EXPECT_EQ(mesh.textures[2].range_end, mesh.draw_ranges.size());
    expect_atlases_show_their_glyphs(glyphs, mesh);
}

TEST(GlyphMeshesTest, ARotatedGlyphIsStoredTransposedAndItsCoordinatesSwapped) {
    Glyphs glyphs;
    glyphs.add(1, 20, 20);
    glyphs.add(2, 4, 10);
    PageJobFixture fixture;
    build_glyph_meshes(fixture.context, glyphs.find(), {glyph_item(glyphs, 2), glyph_item(glyphs, 1)});
    const GlyphMeshRecord mesh = only_glyph_mesh(fixture);
    ASSERT_EQ(mesh.textures.size(), 1U);
    // The 5 × 11 cell lies below the 21 × 21 cell, 11 wide and 5 tall, its image stored 10 × 4.
    EXPECT_EQ(mesh.textures[0].texture.size.width, 21U);
    // 21 rows for the square cell plus 5 for the rotated one. Placed upright, the 11-high cell
    // would have needed 32.
    EXPECT_EQ(mesh.textures[0].texture.size.height, 26U);
    const auto& v = mesh.mesh.vertices;
    // Finds the first vertex of glyph 2 by its x value, so the check does not depend on which of
    // the two items comes first in the mesh.
    const auto first = static_cast<std::size_t>(std::find_if(v.span().begin(), v.span().end(),
                                                             [](const auto& x) { return x.x == 2.0f; }) -
                                                v.span().begin());
    EXPECT_EQ(v[first].u, v[first + 1].u) << "a step along the glyph's row is a step down the atlas";
    EXPECT_LT(v[first].v, v[first + 1].v);
    expect_atlases_show_their_glyphs(glyphs, mesh);
}

TEST(GlyphMeshesTest, GlyphsWithoutAnImageStopTheProgram) {
    Glyphs glyphs;
    glyphs.add(1, 4, 4);
    // Built from a glyph that does exist, so its geometry is valid; only the changed font key
    // makes the image lookup fail.
    GlyphItem missing = glyph_item(glyphs, 1);
    missing.font_key = 8;
    // The same missing image stops the job at different points. Alone, it leaves no glyph to build
    // a mesh from; next to a good glyph an atlas exists, and the failure comes when the missing
    // glyph's slot is looked up.
    const struct {
        std::vector<GlyphItem> items;
        const char* panic;
    } cases[] = {
        {{missing}, "Tried to build a `VitrelMesh` from a builder that wasn't full"},
        {{glyph_item(glyphs, 1), missing}, "a glyph without its atlas slot"},
    };
    for (const auto& c : cases) {
        PageJobFixture fixture;
        EXPECT_EQ(core::testing::panic_message([&] { build_glyph_meshes(fixture.context, glyphs.find(), c.items); }),
                  c.panic);
    }
}

}  // namespace
}  // namespace qx::core::page_assets
