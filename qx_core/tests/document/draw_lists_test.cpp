// The draw lists of a Document: which stored meshes, materials and index pairs the page lists and
// the highlight list hold for given layer and annotation visibility, matches and outlines.

#include "capture/capture_command.hpp"
#include "page_assets/draw_lists.hpp"
#include "post_update_fixture.hpp"

#include <gtest/gtest.h>

#include <cstring>

namespace qx::core::document {
namespace {

using namespace testing;
namespace tr = gpu_assets::transparent_rend;
using Pairs = std::vector<IndexRange>;

// Layers 1 and 2 under the root; annotation 0.
struct DrawListTest : ::testing::Test, PostUpdateApp {
    DrawListTest() {
        doc().layers.resize(3);
        doc().annotation_visibility = {true};
    }
    // Replaces the page instead of adding one, so tests can rely on index 0. Both flags are set
    // before the frame so that it handles the new meshes and the lists together.
    void stored_page(PageArt art) {
        doc().page_art.clear();
        doc().page_art.push_back(std::move(art));
        doc().page_assets_dirty = doc().draw_lists_dirty = true;
        frame();
    }
    // Changes one layer, then marks both kinds of list and runs a frame. Other visibility flags
    // set just before the call are picked up by the same frame.
    void show(std::uint64_t layer, bool visible) {
        doc().layers[layer].visible = visible;
        doc().draw_lists_dirty = doc().highlight_rends_dirty = true;
        frame();
    }
    // One element per rend in list order, so comparing the result checks the number and order of
    // the rends as well as their pairs.
    template <class List>
    std::vector<Pairs> pairs(const List& list) {
        std::vector<Pairs> out;
        for (const auto& rend : list.rends) out.push_back(pairs_of(list, rend));
        return out;
    }
};

// Ranges 6 (layer 1), 3 (layer 2), 6 (layer 1), 12 (annotation 0); slots over ranges [0, 2) and [2, 4).
constexpr std::array<DrawRange, 4> RANGES{{{1, 6}, {2, 3}, {1, 6}, {ANNOTATION_LAYER_BIT, 12}}};

TEST_F(DrawListTest, OpaquePartsAndTextureSlotsDrawTheirVisibleRunsInPageOrder) {
    PageArt art;
    art.solids.push_back(color_part({RANGES.begin(), RANGES.end()}));
    art.lines.push_back(color_part({{2, 3}}));
    TexturedMeshPart image = textured_part({RANGES.begin(), RANGES.end()}, true);
    // RANGES covers indices [0, 6), [6, 9), [9, 15) and [15, 27), so the second slot starts at 6 +
    // 3 = 9.
    image.textures = {slot(true, 0, 2, 0), slot(true, 2, 4, 9)};
    art.images.push_back(std::move(image));
    art.glyphs.push_back(textured_part({{1, 4}}, false));
    art.glyphs.push_back(textured_part({{1, 4}}, false));
    art.glyphs[1].mesh = image_mesh(4);
    stored_page(std::move(art));
    // The second glyph part's mesh is held: it is left out.
    page_assets::remove_stored_asset(doc().page_art[0].glyphs[1].mesh, store<ImageMesh>());

    struct Case {
        const char* name;
        bool layer1, layer2, annotation;
        std::vector<Pairs> opaque;  // solid, line, image slot 0, image slot 1, glyph
    };
    // Parts with nothing visible vanish from the list, so later entries move up. With layer 2
    // hidden, the solid loses [6, 9) and splits into {0, 6} and {9, 27}, the line part goes
    // entirely, and the image slots keep {0, 6} and {9, 27}. The two slots stay separate rends
    // even when their runs touch, as at index 9 with all visible.
    const std::vector<Case> cases = {
        {"all visible", true, true, true, {{{0, 27}}, {{0, 3}}, {{0, 9}}, {{9, 27}}, {{0, 4}}}},
        {"layer 2 hidden", true, false, true, {{{0, 6}, {9, 27}}, {{0, 6}}, {{9, 27}}, {{0, 4}}}},
        {"layer 1 hidden", false, true, true, {{{6, 9}, {15, 27}}, {{0, 3}}, {{6, 9}}, {{15, 27}}}},
        {"annotation hidden", true, true, false, {{{0, 15}}, {{0, 3}}, {{0, 9}}, {{9, 15}}, {{0, 4}}}},
        {"nothing visible", false, false, false, {}},
    };
    for (const Case& c : cases) {
        // These two flags are written before show(), because the frame that reads them runs inside
        // it.
        doc().annotation_visibility[0] = c.annotation;
        doc().layers[2].visible = c.layer2;
        show(1, c.layer1);
        EXPECT_EQ(pairs(opaque()), c.opaque) << c.name;
    }
    // The last case hid everything, so visibility is restored to get all five rends back for the
    // mesh and material checks.
    doc().annotation_visibility[0] = true;
    doc().layers[2].visible = true;
    show(1, true);
    const PageArt& stored = doc().page_art[0];
    const auto& rends = opaque().rends;
    ASSERT_EQ(rends.size(), 5U);
    EXPECT_EQ(rends[0].material, engine::UntypedHandle(doc().solid_material));
    EXPECT_EQ(rends[1].material, engine::UntypedHandle(doc().line_material));
    EXPECT_EQ(rends[2].mesh, engine::UntypedHandle(*stored.images[0].mesh.handle()));
    EXPECT_EQ(rends[3].material,
              engine::UntypedHandle(std::get<engine::Handle<gpu_assets::VitrelImageMaterial>>(
                  *stored.images[0].textures[1].material)));
    EXPECT_EQ(rends[4].mesh, engine::UntypedHandle(*stored.glyphs[0].mesh.handle()));
}

std::array<std::uint8_t, 8> group_bytes(float alpha, std::uint8_t mode, std::uint8_t isolated, std::uint8_t knockout) {
    std::array<std::uint8_t, 8> out{};
    // Packs the group with the capture code's own function and copies the word's bytes unchanged,
    // so the test does not spell out the byte layout itself.
    const std::uint64_t word = capture::pack_group_word({alpha, mode, isolated, knockout});
    std::memcpy(out.data(), &word, 8);
    return out;
}

TEST_F(DrawListTest, TransparentCommandsKeepTheirGroupsWhenEveryDrawIsLeftOut) {
    using Kind = TransparentCommand::Kind;
    PageArt art;
    TransparentArt& t = art.transparent;
    t.solid_meshes = {color_mesh(9)};
    t.line_meshes = {color_mesh(9)};
    t.glyph_meshes = {image_mesh(9)};
    // The ranges are shared by all commands below: the solid uses range 0, the line ranges 1 and 2
    // from index 3, and the glyph reaches all three through its two slots.
    t.draw_ranges = {{2, 3}, {1, 3}, {2, 3}};
    t.glyph_textures = {slot(false, 0, 1, 0), slot(false, 1, 3, 3)};
    t.commands = {{Kind::BeginGroup, 0, 0, 0, 0, 0, 0, group_bytes(0.5F, 3, 1, 0)},
                  {Kind::Solid, 0, 1, 0, 0, 0, 0, {}},
                  {Kind::BeginGroup, 0, 0, 0, 0, 0, 0, group_bytes(1.0F, 0, 0, 1)},
                  {Kind::Glyph, 0, 0, 0, 0, 0, 2, {}},
                  {Kind::EndGroup, 0, 0, 0, 0, 0, 0, {}},
                  {Kind::Line, 1, 3, 3, 0, 0, 0, {}},
                  {Kind::EndGroup, 0, 0, 0, 0, 0, 0, {}}};
    stored_page(std::move(art));
    // Hiding layer 2 removes ranges 0 and 2. The solid and the first glyph slot lose everything
    // they draw, which leaves two begins, one glyph, one line and two ends: 6 entries.
    show(2, false);
    const auto& rends = transparent().rends;
    ASSERT_EQ(rends.size(), 6U);
    const auto& outer = std::get<tr::BeginGroup>(rends[0]);
    EXPECT_EQ(outer.alpha, 0.5F);
    EXPECT_EQ(outer.blend_mode, 3U);
    EXPECT_TRUE(outer.isolated);
    EXPECT_FALSE(outer.knockout);
    const auto& inner = std::get<tr::BeginGroup>(rends[1]);
    EXPECT_TRUE(inner.knockout && !inner.isolated);
    const auto& glyph = std::get<tr::Element>(rends[2]);
    // This is the second glyph slot: range 1 gives indices 3 to 6, and range 2, which would have
    // extended the run to 9, is hidden.
    EXPECT_EQ(pairs_of(transparent(), glyph), (Pairs{{3, 6}}));
    EXPECT_TRUE(std::holds_alternative<tr::EndGroup>(rends[3]));
    EXPECT_EQ(pairs_of(transparent(), std::get<tr::Element>(rends[4])), (Pairs{{3, 6}}));
    EXPECT_EQ(std::get<tr::Element>(rends[4]).material, engine::UntypedHandle(doc().transparent_line_material));
    EXPECT_TRUE(std::holds_alternative<tr::EndGroup>(rends[5]));

    // With layer 1 hidden too, no range is visible, and only the markers may remain.
    show(1, false);
    ASSERT_EQ(transparent().rends.size(), 4U) << "two groups, nothing in them";
    EXPECT_TRUE(transparent().ranges.empty());
}

struct HighlightListTest : DrawListTest {
    HighlightListTest() {
        PageMatchHighlights page;
        // Three matches of 6 indices each fill the mesh's 18 indices without gaps, so matches next
        // to each other can merge into one pair.
        page.match_ranges = {{0, 6}, {6, 12}, {12, 18}};
        // Matches are numbered from 10 on this page, so its three matches are 10, 11 and 12, and a
        // match's place on the page is its number minus 10.
        page.first_match = 10;
        page.mesh = page_assets::StoredAsset<HighlightMesh>(HighlightMesh{
            utils::SharedArray<gpu_assets::HighlightVertex>::zeroed(4), utils::SharedArray<std::uint32_t>::zeroed(18)});
        doc().highlights.search.highlights.emplace(0, std::move(page));
        doc().search_highlights_shown = true;
    }
    // Fills a fresh list directly from the document, so a change to current_match or to visibility
    // shows without a frame or a dirty flag. Meshes must already be stored.
    gpu_assets::OpaqueRends<Highlight> fill() {
        gpu_assets::OpaqueRends<Highlight> list;
        page_assets::fill_highlight_draw_list(doc(), list);
        return list;
    }
    engine::UntypedHandle material(const engine::Handle<gpu_assets::VitrelHighlightMaterial>& h) {
        return engine::UntypedHandle(h);
    }
};

TEST_F(HighlightListTest, MatchRendsLeaveOutTheCurrentMatchAndDrawItActive) {
    struct Case {
        const char* name;
        std::optional<std::uint64_t> current;
        Pairs matches, active;
    };
    // Match 11 is at place 11 - 10 = 1, range {6, 12}: taking it out splits {0, 18} into {0, 6}
    // and {12, 18}. Match 13 would be at place 3, past the last range, so nothing is taken out and
    // no active rend follows.
    const std::vector<Case> cases = {
        {"no current match", {}, {{0, 18}}, {}},
        {"first", 10, {{6, 18}}, {{0, 6}}},
        {"middle", 11, {{0, 6}, {12, 18}}, {{6, 12}}},
        {"last", 12, {{0, 12}}, {{12, 18}}},
        {"on another page", 13, {{0, 18}}, {}},
    };
    frame();  // places the page's mesh
    for (const Case& c : cases) {
        doc().current_match = c.current;
        const auto list = fill();
        std::vector<Pairs> expected{c.matches};
        // The active rend exists only when the current match is on this page, and it comes after
        // the one for the other matches.
        if (!c.active.empty()) expected.push_back(c.active);
        EXPECT_EQ(pairs(list), expected) << c.name;
        EXPECT_EQ(list.rends[0].material, material(doc().highlights.match_material)) << c.name;
        if (!c.active.empty()) {
            EXPECT_EQ(list.rends[1].material, material(doc().highlights.active_match_material));
        }
    }
    doc().search_highlights_shown = false;  // the find panel closes
    // Closing the panel changes which meshes should be stored, so this flag and a frame are needed
    // before the list is filled again.
    doc().highlight_meshes_dirty = true;
    frame();
    EXPECT_TRUE(fill().rends.empty());
}

TEST_F(HighlightListTest, AnEmptySelectionMeshStillGetsItsRendOnItsPageOnly) {
    TextSelection selection;
    selection.end_glyph = 1;  // over a page whose text has not arrived
    selection.highlight = page_assets::StoredAsset<HighlightMesh>(
        HighlightMesh::new_immediate(std::span<const gpu_assets::HighlightVertex>{}, std::span<const std::uint32_t>{}));
    // Removes the fixture's matches, so the selection's rend is the only one that can appear.
    doc().highlights.search.highlights.clear();
    doc().highlights.selection = std::move(selection);
    frame();
    auto list = fill();
    ASSERT_EQ(list.rends.size(), 1U);
    // Unlike the page lists, which drop a draw with no indices, this list keeps the rend with the
    // empty pair {0, 0}.
    EXPECT_EQ(pairs(list), (std::vector<Pairs>{{{0, 0}}}));
    EXPECT_EQ(list.rends[0].material, material(doc().highlights.selection_material));

    // Once the selection is moved to page 1, the frame is expected to take its mesh back out of
    // the store, and the list then has no rend for it.
    doc().highlights.selection->page = 1;
    doc().highlight_meshes_dirty = true;
    frame();
    EXPECT_FALSE(doc().highlights.selection->highlight.is_stored());
    EXPECT_TRUE(fill().rends.empty());
}

TEST_F(HighlightListTest, OutlineHalvesFollowTheCurrentPageAndLayerVisibility) {
    doc().highlights.search.highlights.clear();
    for (int page = 0; page < 2; ++page) {
        PageAnnotations annotations;
        annotations.records.resize(2);
        // Record 0 is tied to annotation 0 and record 1 to layer 1, so the two visibility flags in
        // the cases hide one record each, on both pages.
        annotations.records[0].id = annotation_ref(0);
        annotations.records[1].id = 1;  // a layer
        doc().page_annotations.emplace_back(std::move(annotations));
    }
    doc().annotation_outline.mesh.emplace(color_mesh(48));
    // Stored by hand because this test runs no frame; fill() reads the key, visibility and current
    // page directly.
    page_assets::store_asset(*doc().annotation_outline.mesh, store<ColorMesh>());
    using Kind = OutlineKey::Kind;
    struct Case {
        const char* name;
        Kind kind;
        AnnotationOutline first, second;  // hovered (or the one), selected
        bool annotation_shown, layer_shown;
        std::uint64_t current_page;
        std::vector<Pairs> drawn;
    };
    // The first number is the page and the second the record on it, so on1_layer is record 1 of
    // page 1.
    const AnnotationOutline on0_ann{0, 0, 1, {}}, on0_layer{0, 1, 1, {}}, on1_layer{1, 1, 1, {}};
    // With two outlines, the selected one has indices 0 to 24 and the hovered one 24 to 48,
    // although the key names the hovered one first. A hidden outline, or one on a page other than
    // the current one, loses its half while the other keeps its place. A single outline uses {0,
    // 24}, even though the mesh here has 48 indices.
    const std::vector<Case> cases = {
        {"selected, then hovered", Kind::HoveredAndSelected, on0_layer, on0_ann, true, true, 0, {{{0, 24}}, {{24, 48}}}},
        {"selected hidden", Kind::HoveredAndSelected, on0_layer, on0_ann, false, true, 0, {{{24, 48}}}},
        {"hovered hidden", Kind::HoveredAndSelected, on0_layer, on0_ann, true, false, 0, {{{0, 24}}}},
        {"hovered on another page", Kind::HoveredAndSelected, on1_layer, on0_ann, true, true, 0, {{{0, 24}}}},
        {"selected on another page", Kind::HoveredAndSelected, on1_layer, on0_ann, true, true, 1, {{{24, 48}}}},
        {"hovered only", Kind::HoveredOnly, on0_ann, {}, true, true, 0, {{{0, 24}}}},
        {"selected only, hidden", Kind::SelectedOnly, on0_layer, {}, true, false, 0, {}},
        {"selected only, elsewhere", Kind::SelectedOnly, on0_ann, {}, true, true, 1, {}},
    };
    for (const Case& c : cases) {
        doc().annotation_outline.key = {c.kind, c.first, c.second};
        doc().annotation_visibility[0] = c.annotation_shown;
        doc().layers[1].visible = c.layer_shown;
        doc().current_page = c.current_page;
        const auto list = fill();
        EXPECT_EQ(pairs(list), c.drawn) << c.name;
        // Both halves share one material, so hovered and selected outlines are not told apart by
        // it.
        for (const auto& rend : list.rends) EXPECT_EQ(rend.material, engine::UntypedHandle(doc().outline_material));
    }
}

}  // namespace
}  // namespace qx::core::document
