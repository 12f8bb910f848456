// The transparent-mesh job: commands in drawing order around nested groups, draw ranges by layer,
// meshes within the buffer limit, abort and broken-invariant exits, and the transparent atlases.

#include "page_assets/transparent_meshes.hpp"
#include "atlas_fixture.hpp"
#include "page_job_fixture.hpp"
#include "qx_base/panic.hpp"
#include "transparent_fixture.hpp"

#include <gtest/gtest.h>

#include <map>
#include <random>

namespace qx::core::page_assets {
namespace {

using namespace testing;
using tessellation::Bounds;
using Kind = document::TransparentCommand::Kind;
using Page = document::loader::TransparentPage;

constexpr Bounds A{0, 0, 10, 10};
constexpr Bounds OVER_A{5, 5, 15, 15};

// Group markers have neither `geometry` nor `item` and come back unchanged.
RawTransparentItem layered(RawTransparentItem item, std::uint64_t layer) {
    std::visit([&](auto& p) {
        if constexpr (requires { p.geometry; }) p.geometry.layer = layer;
        else if constexpr (requires { p.item; }) p.item.layer = layer;
    }, item.payload);
    return item;
}

// A pass result assembled by hand, so the mesh job is tested without running the pass. Bins name
// their items by index into `items`, and a `group` argument of -1 stands for the root.
struct Tree {
    TransparentMergeResult result;
    std::vector<RawTransparentItem> items;

    // Items are only appended, so an index stored in a bin entry stays valid while the tree grows.
    std::uint64_t add(RawTransparentItem item) {
        items.push_back(std::move(item));
        return items.size() - 1;
    }
    // Look the merger up again after opening a group rather than keeping the reference, because
    // `group_bin` grows the list it points into.
    capture::GeometryMerger& merger(std::int64_t group) {
        return group < 0 ? result.root : result.groups.at(static_cast<std::size_t>(group)).merger;
    }
    void solid_bin(std::int64_t group, std::vector<RawTransparentItem> list) {
        // The loop below adds to `items` and to this bin's entries, not to the list of bins, so
        // the reference holds throughout.
        capture::GeometryBin& bin = merger(group).bins().emplace_back(capture::SolidBin{});
        for (auto& item : list) std::get<capture::SolidBin>(bin).entries.push_back({{}, add(std::move(item))});
    }
    void line_bin(std::int64_t group, RawTransparentItem item) {
        capture::LineBin bin;
        bin.entries.push_back({{}, capture::Box::empty(), add(std::move(item))});
        merger(group).bins().emplace_back(std::move(bin));
    }
    void image_bin(std::int64_t group, std::vector<tessellation::ImageItem> list) {
        capture::GeometryBin& bin = merger(group).bins().emplace_back(capture::ImageBin{});
        for (auto& item : list) {
            // The bounds stay zero, so what a test learns about position comes from the vertices
            // alone.
            std::get<capture::ImageBin>(bin).entries.push_back({{}, add({0, t::Image{1, 0.5f, {}, std::move(item)}, 0})});
        }
    }
    void glyph_bin(std::int64_t group, std::vector<tessellation::GlyphItem> list) {
        capture::GeometryBin& bin = merger(group).bins().emplace_back(capture::GlyphBin{});
        for (auto& item : list) {
            std::get<capture::GlyphBin>(bin).entries.push_back({{}, add({0, t::Glyph{{}, {}, std::move(item)}, 0})});
        }
    }
    // Opens a nested group in `group`; returns its index.
    std::int64_t group_bin(std::int64_t group, std::uint64_t word) {
        // The marker goes in first because the group bin stores its index, through which the
        // group's word is found again.
        const std::uint64_t begin = add({0, t::BeginGroup{word}, 0});
        // The size before `emplace_back` is the index the new group is about to get. Swapping the
        // two steps would make the bin point one past its own merger.
        merger(group).add_group_bin(capture::Box::empty(), begin, result.groups.size());
        result.groups.emplace_back();
        return static_cast<std::int64_t>(result.groups.size() - 1);
    }
};

tessellation::GlyphItem glyph_item(std::uint64_t font, std::int32_t id, std::uint32_t w, std::uint32_t h) {
    auto item = texel_item<tessellation::GlyphItem>(font, w, h, 0, 0);
    item.font_key = font;
    item.glyph_id = id;
    return item;
}

// Glyph images of w × h where glyph id = w · 100 + h; texel (c, r) holds (font, 0, c, r).
FindGlyphImage glyph_images() {
    // With id 302 the image is 3 wide (302 / 100) and 2 high (302 % 100), so a test's item must be
    // given the same size as its id encodes.
    return [](std::uint64_t font, std::int32_t id) -> std::optional<ImageBuffer> {
        ImageTile tile = make_tile(static_cast<std::uint32_t>(font), static_cast<std::uint32_t>(id / 100),
                                   static_cast<std::uint32_t>(id % 100), 1);
        return tile.image;
    };
}

// Holds one job with its own fixture, so the sent pages and the done count read afterwards belong
// to that job alone.
struct JobRun {
    PageJobFixture fixture;
    Tiles tiles;

    // The default of 1 MiB is far above what the small test trees need, so only tests that pass a
    // limit see meshes being cut.
    explicit JobRun(std::uint32_t mesh_limit = 1U << 20) : fixture(mesh_limit) {}

    // Consumes the tree, runs the job to its end and returns the page it sent, or nullopt if it
    // sent none. An empty callback falls back to the fixture's tiles or to `glyph_images`.
    std::optional<Page> go(Tree tree, FindImageTile find = {}, FindGlyphImage glyphs = {}) {
        build_transparent_meshes(fixture.context, find ? find : tiles.find(), glyphs ? glyphs : glyph_images(),
                                 std::move(tree.result), std::move(tree.items));
        auto pages = fixture.sent<Page>();
        // A fatal assertion cannot be used in a function that returns a value, so a second page is
        // recorded as a failure and the first one is still returned.
        EXPECT_LE(pages.size(), 1U);
        if (pages.empty()) return std::nullopt;
        return std::move(pages[0]);
    }
};

std::vector<Kind> kinds(const Page& page) {
    std::vector<Kind> out;
    for (const auto& c : page.art.commands) out.push_back(c.kind);
    return out;
}

TEST(TransparentMeshes, CommandsFollowTheTreeWithGroupsAroundNestedBins) {
    JobRun run;
    run.tiles.tiles.emplace(1, make_tile(1, 4, 4, 1));
    Tree tree;
    tree.solid_bin(-1, {solid(A, 0.5f)});
    const std::uint64_t word1 = capture::pack_group_word({0.5f, 3, true, false});
    const auto g1 = tree.group_bin(-1, word1);
    tree.image_bin(g1, {tile_item(run.tiles, 1)});
    const auto g2 = tree.group_bin(g1, capture::pack_group_word({1.0f, 0, false, true}));
    tree.line_bin(g2, line(A, 0.5f, {0, 1}));
    // Added to the root after both groups were filled, so its command must come after both
    // EndGroup commands although its item is the last in the stream.
    tree.glyph_bin(-1, {glyph_item(7, 302, 3, 2)});
    const auto page = run.go(std::move(tree));
    ASSERT_TRUE(page);
    EXPECT_EQ(kinds(*page), (std::vector{Kind::Solid, Kind::BeginGroup, Kind::Image, Kind::BeginGroup, Kind::Line,
                                         Kind::EndGroup, Kind::EndGroup, Kind::Glyph}));
    std::uint64_t copied = 0;
    // The command holds the group word as raw bytes, which are copied out before comparing them as
    // one 64-bit number.
    std::memcpy(&copied, page->art.commands[1].group.data(), 8);
    EXPECT_EQ(copied, word1);
    // One mesh for each of the four bins with items. The two groups add commands but no meshes.
    EXPECT_EQ(page->art.solid_meshes.size() + page->art.line_meshes.size() + page->art.image_meshes.size() +
                  page->art.glyph_meshes.size(),
              4U);
    EXPECT_EQ(run.fixture.post_done(), 1U);
}

TEST(TransparentMeshes, ASolidBinGetsOneDrawRangePerLayer) {
    JobRun run;
    Tree tree;
    // This bin takes range 0 and the first six indices, so the offsets of the second bin are not
    // zero and a job that forgot to add them would fail.
    tree.solid_bin(-1, {solid(A, 0.5f)});
    // The layers arrive as 7, 7, 3 and are expected as 3 then 7: one quad of 6 indices for layer
    // 3, two quads merged into 12 indices for layer 7.
    tree.solid_bin(-1, {layered(solid(A, 0.5f), 7), layered(solid(A, 0.5f), 7), layered(solid(A, 0.5f), 3)});
    const auto page = run.go(std::move(tree));
    ASSERT_TRUE(page);
    const auto& ranges = page->art.draw_ranges;
    ASSERT_EQ(ranges.size(), 3U);
    EXPECT_EQ(ranges[1].layer, 3U);
    EXPECT_EQ(ranges[1].index_count, 6U);
    EXPECT_EQ(ranges[2].layer, 7U);
    EXPECT_EQ(ranges[2].index_count, 12U);
    const auto& second = page->art.commands[1];
    EXPECT_EQ(second.first_range, 1U);
    EXPECT_EQ(second.end_range, 3U);
    // Both bins share one mesh, so the second starts after the 6 indices of the first.
    EXPECT_EQ(second.first_index, 6U);
}

TEST(TransparentMeshes, MeshesStayWithinTheBufferLimit) {
    // A quad is 4 colour vertices and 6 indices: 88 bytes.
    struct Case {
        std::uint32_t limit;
        std::vector<std::size_t> bins;  // quads per Solid bin
        // Compared as a whole, so its length also fixes the number of commands: {0, 1, 2} for two
        // bins means that the second bin was cut into two.
        std::vector<std::uint64_t> mesh_of_command;
        std::vector<std::uint32_t> first_index_of_command;
    };
    // 176 bytes hold exactly two quads, so both bins share a mesh. 100 bytes hold one, so the
    // second bin opens mesh 1 at index 0. With 200, the second bin needs 264 bytes and is cut into
    // 176 and 88. With 60, one triangle of 3 vertices and 3 indices takes 48 + 12 = 60 bytes,
    // which shows that a mesh may fill the limit exactly.
    const std::vector<Case> cases{
        {176, {1, 1}, {0, 0}, {0, 6}},
        {100, {1, 1}, {0, 1}, {0, 0}},
        {200, {1, 3}, {0, 1, 2}, {0, 0, 0}},  // the second bin alone is over: cut after two quads
        {60, {1}, {0, 1}, {0, 0}},            // one quad over: cut into its two triangles
    };
    for (const Case& c : cases) {
        JobRun run(c.limit);
        Tree tree;
        for (const std::size_t quads : c.bins) tree.solid_bin(-1, std::vector(quads, solid(A, 0.5f)));
        const auto page = run.go(std::move(tree));
        ASSERT_TRUE(page) << c.limit;
        std::vector<std::uint64_t> meshes;
        std::vector<std::uint32_t> firsts;
        for (const auto& command : page->art.commands) {
            meshes.push_back(command.mesh);
            firsts.push_back(command.first_index);
        }
        EXPECT_EQ(meshes, c.mesh_of_command) << c.limit;
        EXPECT_EQ(firsts, c.first_index_of_command) << c.limit;
        std::size_t indices = 0;
        for (const auto& stored : page->art.solid_meshes) {
            const auto& mesh = std::get<document::ColorMesh>(stored.slot);
            // 16 bytes per colour vertex and 4 per index, the same sum that gives 88 for a whole
            // quad.
            EXPECT_LE(16 * mesh.vertices.size() + 4 * mesh.indices.size(), c.limit);
            indices += mesh.indices.size();
        }
        std::size_t quads = 0;
        for (const std::size_t q : c.bins) quads += q;
        // Indices are counted because cutting a quad must neither lose nor repeat a triangle.
        // Vertices would not do: two separate triangles need 6 of them where the whole quad has 4.
        EXPECT_EQ(indices, 6 * quads) << c.limit;
    }
}

TEST(TransparentMeshes, EmptyAndNoneBinsSendNoCommands) {
    JobRun run;
    Tree tree;
    tree.solid_bin(-1, {solid(A, 0.5f)});
    // Replaces the bin but leaves its item in the stream, so the item is no longer named by any
    // bin and must not be drawn.
    tree.result.root.bins()[0] = capture::NoneBin{};
    RawTransparentItem without_indices = solid(A, 0.5f);
    std::get<t::Solid>(without_indices.payload).geometry.indices.clear();  // pushes nothing
    // The item without indices shares its bin with a normal one, so the bin still gives exactly
    // one command.
    tree.solid_bin(-1, {solid(A, 0.5f), std::move(without_indices)});
    const auto page = run.go(std::move(tree));
    ASSERT_TRUE(page);
    EXPECT_EQ(kinds(*page), std::vector{Kind::Solid});
    EXPECT_EQ(run.fixture.post_done(), 1U);

    // A tree without bins still sends a page, with nothing in it, and counts as done. That sets it
    // apart from an aborted job, which does neither.
    JobRun empty;
    const auto nothing = empty.go(Tree{});
    ASSERT_TRUE(nothing);
    EXPECT_TRUE(nothing->art.commands.empty());
    EXPECT_TRUE(nothing->art.solid_meshes.empty());
    EXPECT_EQ(empty.fixture.post_done(), 1U);
}

TEST(TransparentMeshes, AbortSendsAndCountsNothingAndAStoppedJobStillCounts) {
    JobRun aborted;
    aborted.tiles.tiles.emplace(1, make_tile(1, 4, 4, 1));
    Tree tree;
    // The image bin has to come first: the abort is requested from its tile lookup, and the Solid
    // bin after it gives the job another point at which to notice.
    tree.image_bin(-1, {tile_item(aborted.tiles, 1)});
    tree.solid_bin(-1, {solid(A, 0.5f)});
    const FindImageTile find = aborted.tiles.find();
    const auto abort_while_filling = [&](std::uint64_t key, std::uint64_t tile) {
        aborted.fixture.context.abort->request_abort();  // read again before the next bin
        return find(key, tile);
    };
    EXPECT_FALSE(aborted.go(std::move(tree), abort_while_filling));
    EXPECT_EQ(aborted.fixture.post_done(), 0U);

    // Silences the report of the panic this test provokes on purpose. The hook is cleared again
    // below so that later tests are not affected.
    base::set_panic_hook([](const base::PanicInfo&) {});
    JobRun stopped;
    Tree wrong;
    wrong.solid_bin(-1, {solid(A, 0.5f)});
    capture::LineBin bin;
    // Entry 0 sits in a Line bin while item 0 holds a Solid payload, which breaks the rule that a
    // bin's kind matches its items.
    bin.entries.push_back({{}, capture::Box::empty(), 0});  // names the Solid item
    wrong.result.root.bins().emplace_back(std::move(bin));
    {
        base::PanicCatchScope scope;
        EXPECT_THROW(stopped.go(std::move(wrong)), base::PanicUnwind);
    }
    base::set_panic_hook({});
    EXPECT_TRUE(stopped.fixture.sent<Page>().empty());
    // A job stopped by a panic is counted although it sent no page, whereas the aborted job above
    // is not counted.
    EXPECT_EQ(stopped.fixture.post_done(), 1U);
}

TEST(TransparentAtlases, ImageBinsShareTilesAndSplitAtTheMaskBudget) {
    struct Case {
        std::uint32_t budget_words;
        std::size_t atlases;
    };
    // Two masked tiles of 4 words need 12 words each; the first tile is shown twice.
    for (const Case c : {Case{24, 1}, Case{23, 2}}) {
        JobRun run;
        // The setting is in bytes and the budget in 4-byte words. 24 words hold two entries of 12,
        // each made of 8 header words and 4 mask words; with 23 the second tile has to go to
        // another atlas.
        run.fixture.context.settings.max_storage_buffer_size = c.budget_words * 4;
        run.tiles.tiles.emplace(1, make_tile(1, 8, 8, 1, 4));
        // Same width as tile 1 but half the height, so a header value of 8 or 4 tells which tile a
        // vertex points at.
        run.tiles.tiles.emplace(2, make_tile(2, 8, 4, 1, 4));
        Tree tree;
        tree.solid_bin(-1, {solid(A, 0.5f)});
        // Tile 1 comes again at the end. If it were stored twice, three entries would need 36
        // words and even the larger budget would be exceeded.
        tree.image_bin(-1, {tile_item(run.tiles, 1), tile_item(run.tiles, 2), tile_item(run.tiles, 1)});
        const auto page = run.go(std::move(tree));
        ASSERT_TRUE(page);
        const auto& command = page->art.commands.at(1);
        ASSERT_EQ(command.kind, Kind::Image);
        EXPECT_EQ(command.end_slot - command.first_slot, c.atlases);
        const auto& textures = page->art.image_textures;
        ASSERT_EQ(textures.size(), c.atlases);
        const auto& mesh = std::get<document::ImageMesh>(page->art.image_meshes.at(command.mesh).slot);
        for (const AtlasImage& atlas : textures) {
            const auto& words = *atlas.mask_words;
            EXPECT_EQ(words.size(), c.atlases == 1 ? 24U : 12U) << "one entry per distinct tile";
        }
        for (const auto& v : mesh.vertices.span()) {
            const std::uint32_t at = v.mask_index;
            // A vertex's x holds the number of its tile. When the tiles are split, tile 1 lies in
            // the first atlas and tile 2 in the second.
            const AtlasImage& atlas = textures[c.atlases == 1 || v.x == 1.0f ? 0 : 1];
            ASSERT_LT(at + 8, atlas.mask_words->size());
            EXPECT_EQ((*atlas.mask_words)[at + 2], v.x == 1.0f ? 8U : 4U) << "the header of the vertex's own tile";
            // The mask words start right after the 8 header words, so this is the first of them.
            EXPECT_EQ((*atlas.mask_words)[at + 8], 0xA5A5A5A5U);
        }
        expect_atlas_vertices_sample_their_texels(run.tiles, textures, mesh, mesh.indices.size());
    }
}

TEST(TransparentAtlases, CellsCarryGuttersByMipCountAndGlyphsOneSpareTexel) {
    struct Case {
        std::uint32_t width, height, levels;
        std::uint32_t atlas_width, atlas_height;
    };
    // The 8 × 8 tile with 2 levels fills its atlas with no gutter, while the 128 × 100 tile with 8
    // levels gets 16 more texels in each direction: 144 × 116.
    for (const Case c : {Case{8, 8, 2, 8, 8}, Case{128, 100, 8, 144, 116}}) {
        JobRun run;
        run.tiles.tiles.emplace(1, make_tile(1, c.width, c.height, c.levels));
        Tree tree;
        tree.image_bin(-1, {tile_item(run.tiles, 1)});
        const auto page = run.go(std::move(tree));
        ASSERT_TRUE(page);
        const AtlasImage& atlas = page->art.image_textures.at(0);
        EXPECT_EQ(atlas.texture.size.width, c.atlas_width);
        EXPECT_EQ(atlas.texture.size.height, c.atlas_height);
        expect_atlas_vertices_sample_their_texels(
            run.tiles, page->art.image_textures, std::get<document::ImageMesh>(page->art.image_meshes[0].slot),
            std::get<document::ImageMesh>(page->art.image_meshes[0].slot).indices.size());
    }
    JobRun run;
    Tree tree;
    tree.glyph_bin(-1, {glyph_item(9, 302, 3, 2)});
    const auto page = run.go(std::move(tree));
    ASSERT_TRUE(page);
    const AtlasImage& atlas = page->art.glyph_textures.at(0);
    ASSERT_EQ(atlas.texture.size.width, 4U);
    ASSERT_EQ(atlas.texture.size.height, 3U);
    const ImageBuffer pixels = atlas_buffer(atlas);
    // The 3 × 2 glyph sits in a 4 × 3 atlas. Row 2 and column 3 are the spare texels and must be
    // zero, so that filtering at the glyph's edge blends towards nothing.
    for (std::uint32_t x = 0; x < 4; ++x) EXPECT_EQ(texel_at(pixels, 0, x, 2), (Texel{0, 0, 0, 0}));
    for (std::uint32_t y = 0; y < 3; ++y) EXPECT_EQ(texel_at(pixels, 0, 3, y), (Texel{0, 0, 0, 0}));
    // The glyph's last texel still carries its own coordinates (2, 1), which shows that the image
    // starts at the atlas origin and is not rotated.
    EXPECT_EQ(texel_at(pixels, 0, 2, 1), (Texel{9, 0, 2, 1}));
}

TEST(TransparentAtlases, TransposedTilesSampleTheirTexels) {
    JobRun run;
    run.tiles.tiles.emplace(1, make_tile(1, 20, 20, 1));
    run.tiles.tiles.emplace(2, make_tile(2, 4, 10, 1));
    run.tiles.tiles.emplace(3, make_tile(3, 3, 3, 1));
    Tree tree;
    tree.image_bin(-1, {tile_item(run.tiles, 2), tile_item(run.tiles, 1), tile_item(run.tiles, 3)});
    const auto page = run.go(std::move(tree));
    ASSERT_TRUE(page);
    const auto& mesh = std::get<document::ImageMesh>(page->art.image_meshes.at(0).slot);
    const auto v = mesh.vertices.span();
    // Searches for tile 2 by its tag in x instead of assuming where its vertices ended up in the
    // mesh.
    const auto first = std::find_if(v.begin(), v.end(), [](const auto& x) { return x.x == 2.0f; });
    ASSERT_NE(first, v.end());
    // These two vertices stand for neighbouring texels of one tile row. In an upright tile u would
    // differ between them; an equal u means that they lie one below the other.
    EXPECT_EQ(first[0].u, first[1].u) << "tile 2 lies transposed: its row runs down an atlas column";
    expect_atlas_vertices_sample_their_texels(run.tiles, page->art.image_textures, mesh, mesh.indices.size());
}

TEST(TransparentAtlases, EveryGlyphVertexSamplesItsOwnTexelAndEachCommandCopiesAGlyphOnce) {
    // Random glyph bins, some inside a group, under texture limits that force several atlases and
    // rotated cells. Glyph k has the tag k + 1: its texel (c, r) holds (tag, 0, c, r) and its items'
    // vertices carry x = tag, y = texel number. Every bin shows its first glyph twice.
    std::mt19937 random(20261217);
    // The fixed seed makes runs repeatable with one standard library. The distribution's results
    // may differ in another, so the checks below do not rely on particular draws.
    const auto pick = [&](std::uint32_t lo, std::uint32_t hi) {
        return std::uniform_int_distribution<std::uint32_t>(lo, hi)(random);
    };
    // Glyph sides go up to 40, or 41 with the spare texel, so even the limit of 48 has room for
    // any single glyph, while several of them soon overflow an atlas.
    const std::uint32_t limits[] = {48, 80, 8192};
    std::size_t rotated = 0;
    std::size_t upright = 0;
    for (int trial = 0; trial < 60; ++trial) {
        struct Shape {
            std::uint32_t width, height;
        };
        std::vector<Shape> shapes(pick(2, 9));
        std::map<std::pair<std::uint64_t, std::int32_t>, ImageBuffer> images;
        // Glyphs 0, 1 and 2 get the keys (1, 0), (2, 0) and (1, 1). Each pair is unique but its
        // parts repeat, so a lookup by font or id alone would fetch the wrong image.
        const auto font_of = [](std::size_t k) { return std::uint64_t{k % 2 + 1}; };
        const auto id_of = [](std::size_t k) { return static_cast<std::int32_t>(k / 2); };  // keys share a part
        for (std::size_t k = 0; k < shapes.size(); ++k) {
            shapes[k] = {pick(1, 40), pick(1, 40)};
            // Tags start at 1 because a zero first byte marks a blank texel when copies are
            // counted.
            images[{font_of(k), id_of(k)}] =
                make_tile(static_cast<std::uint32_t>(k + 1), shapes[k].width, shapes[k].height, 1).image;
        }
        const auto item_of = [&](std::size_t k) {
            // Random layers and orders mix items within a bin, so its draw ranges do not simply
            // follow the order of insertion.
            const std::uint32_t layer = pick(0, 3);
            const std::uint32_t order = pick(0, 9);
            auto item = texel_item<tessellation::GlyphItem>(k + 1, shapes[k].width, shapes[k].height, layer, order);
            item.font_key = font_of(k);
            item.glyph_id = id_of(k);
            return item;
        };
        Tree tree;
        std::size_t indices = 0;
        // The group is opened in every trial, even when no bin happens to land in it.
        const std::int64_t group = tree.group_bin(-1, capture::pack_group_word({0.5f, 0, false, false}));
        const auto last = static_cast<std::uint32_t>(shapes.size() - 1);
        for (std::uint32_t b = pick(1, 3); b > 0; --b) {
            std::vector<tessellation::GlyphItem> list;
            for (std::uint32_t n = pick(1, 5); n > 0; --n) list.push_back(item_of(pick(0, last)));
            // The first item's x is its tag, and tag − 1 is its shape index. The repeat gets a
            // fresh layer and order, so the two uses of a glyph may fall into different draw
            // ranges.
            list.push_back(item_of(static_cast<std::size_t>(list.front().vertices[0].x) - 1));
            for (const auto& item : list) indices += item.indices.size();
            tree.glyph_bin(pick(0, 1) == 0 ? -1 : group, std::move(list));
        }
        JobRun run;
        // Width and height are drawn separately, so atlases can be narrow and tall or wide and
        // flat.
        run.fixture.context.settings.max_texture_width = limits[pick(0, 2)];
        run.fixture.context.settings.max_texture_height = limits[pick(0, 2)];
        const FindGlyphImage find = [&](std::uint64_t font, std::int32_t id) -> std::optional<ImageBuffer> {
            const auto found = images.find({font, id});
            if (found == images.end()) return std::nullopt;
            return found->second;
        };
        const auto page = run.go(std::move(tree), {}, find);
        ASSERT_TRUE(page) << "trial " << trial;
        std::size_t sampled = 0;
        for (const auto& command : page->art.commands) {
            if (command.kind != Kind::Glyph) continue;
            const auto& mesh = std::get<document::ImageMesh>(page->art.glyph_meshes.at(command.mesh).slot);
            std::map<std::uint8_t, std::size_t> want_copies;  // tag → texels of one copy
            // Counted anew for each command, since two commands may each hold their own copy of a
            // glyph.
            std::map<std::uint8_t, std::size_t> copies;
            for (std::uint64_t slot = command.first_slot; slot < command.end_slot; ++slot) {
                const AtlasImage& atlas = page->art.glyph_textures.at(slot);
                EXPECT_LE(atlas.texture.size.width, run.fixture.context.settings.max_texture_width);
                EXPECT_LE(atlas.texture.size.height, run.fixture.context.settings.max_texture_height);
                const ImageBuffer pixels = atlas_buffer(atlas);
                for (std::size_t at = 0; at < pixels.bytes.size(); at += 4) {
                    if (pixels.bytes[at] != 0) ++copies[pixels.bytes[at]];
                }
                // An atlas's indices start at `first_index` and run on without gaps through its
                // draw ranges, so the sum of the range counts gives the end.
                std::size_t end = atlas.first_index;
                for (std::uint32_t r = atlas.range_start; r < atlas.range_end; ++r) {
                    end += page->art.draw_ranges.at(r).index_count;
                }
                for (std::size_t i = atlas.first_index; i < end; ++i, ++sampled) {
                    const std::uint32_t vertex = mesh.indices[i];
                    const gpu_assets::ImageVertex& v = mesh.vertices[vertex];
                    const auto tag = static_cast<std::uint8_t>(v.x);
                    const Shape shape = shapes.at(tag - 1U);
                    const auto number = static_cast<std::uint32_t>(v.y);
                    want_copies[tag] = std::size_t{shape.width} * shape.height;
                    // Truncating finds the texel the coordinate falls in, so the check does not
                    // depend on where inside that texel it points.
                    const auto x = static_cast<std::uint32_t>(v.u * static_cast<float>(pixels.width));
                    const auto y = static_cast<std::uint32_t>(v.v * static_cast<float>(pixels.height));
                    ASSERT_LT(x, pixels.width);
                    ASSERT_LT(y, pixels.height);
                    // Texels are numbered row by row: in a glyph 3 wide, number 5 is column 5 % 3
                    // = 2 of row 5 / 3 = 1.
                    const Texel want{tag, 0, static_cast<std::uint8_t>(number % shape.width),
                                     static_cast<std::uint8_t>(number / shape.width)};
                    ASSERT_EQ(texel_at(pixels, 0, x, y), want)
                        << "trial " << trial << " glyph " << int{tag} << " texel " << number << " atlas " << slot;
                    // The vertex after texel 0 stands for texel 1, which is in the same row only
                    // if the glyph is wider than one texel. Equal u then means the cell was
                    // rotated.
                    if (number == 0 && shape.width > 1) {
                        (v.u == mesh.vertices[vertex + 1].u ? rotated : upright) += 1;
                    }
                }
            }
            // A 3 × 2 glyph must account for exactly 6 texels. A second copy would give 12, and a
            // glyph copied without being drawn would appear in `copies` alone.
            EXPECT_EQ(copies, want_copies) << "trial " << trial << ": one copy of each glyph in a command's atlases";
        }
        // Ranges that overlapped would raise the count and a gap between them would lower it.
        EXPECT_EQ(sampled, indices) << "trial " << trial << ": every glyph index lies in one atlas's ranges";
    }
    // Guards the test itself: without both orientations among the random trials, one way of
    // mapping coordinates would go unchecked.
    EXPECT_GT(rotated, 0U);
    EXPECT_GT(upright, 0U);
}

TEST(TransparentAtlases, GuttersOfSmallLevelsNeverWrap) {
    // A 4 × 1 tile at y = 1 of an 8-high atlas: at level 2 its bottom edge lies above its row.
    const AtlasSlot slot{0, 1, 4, 1, 0, 1, 1, 0, 0};
    // Level 2 divides by 4, so the top edge 1 and the bottom edge 2 both shrink to 0. Subtracting
    // unsigned values from such an edge could wrap to a huge pad, hence the expected zeros.
    const LevelPlacement at = level_placement(slot, 8, 8, 2);
    EXPECT_EQ(at.pads.bottom, 0U);
    EXPECT_EQ(at.pads.right, 0U);
    EXPECT_EQ(at.y, 0U);
}

}  // namespace
}  // namespace qx::core::page_assets
