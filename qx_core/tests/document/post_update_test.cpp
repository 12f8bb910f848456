// document_post_update over hand-made Documents: page art moving between the Document and the
// asset stores, highlight materials, annotation outlines and what an idle frame leaves alone.

#include "document/selection.hpp"
#include "post_update_fixture.hpp"
#include "text_fixture.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace qx::core::document {
namespace {

using namespace testing;
using gpu_assets::VitrelBlendImageMaterial;
using gpu_assets::VitrelBlendMsdfMaterial;
using gpu_assets::VitrelHighlightMaterial;
using gpu_assets::VitrelImage;
using gpu_assets::VitrelImageMaterial;
using gpu_assets::VitrelMsdfMaterial;
using gpu_assets::VitrelStorageBuffer;

// A page with one part or slot of every kind: solid, line, image (masked slot), glyph, and the
// transparent meshes and slots of every command kind.
PageArt page_art() {
    PageArt art;
    art.solids.push_back(color_part({{0, 6}}));
    art.lines.push_back(color_part({{0, 3}}));
    art.images.push_back(textured_part({{0, 6}}, true));
    art.glyphs.push_back(textured_part({{0, 6}}, false));
    TransparentArt& t = art.transparent;
    t.solid_meshes.push_back(color_mesh(3));
    t.line_meshes.push_back(color_mesh(3));
    t.image_meshes.push_back(image_mesh(3));
    t.glyph_meshes.push_back(image_mesh(3));
    // One range of three indices fits each of the four meshes above, and both slots below cover
    // exactly this range.
    t.draw_ranges = {{0, 3}};
    t.image_textures.push_back(slot(true, 0, 1, 0));
    t.glyph_textures.push_back(slot(false, 0, 1, 0));
    using Kind = TransparentCommand::Kind;
    t.commands = {{Kind::Solid, 0, 1, 0, 0, 0, 0, {}},
                  {Kind::Line, 0, 1, 0, 0, 0, 0, {}},
                  {Kind::Image, 0, 0, 0, 0, 0, 1, {}},
                  {Kind::Glyph, 0, 0, 0, 0, 0, 1, {}}};
    return art;
}

// Every shared array of a page, in the order stage 5 walks it.
std::vector<const void*> arrays_of(const PageArt& art, const PostUpdateApp& app_const) {
    // store() is not const, but the lookups below only read.
    auto& app = const_cast<PostUpdateApp&>(app_const);
    std::vector<const void*> out;
    const auto add = [&]<class T>(const page_assets::StoredAsset<T>& asset) {
        // A held asset gives its value directly; for a stored one data() is null and the value is
        // looked up by id in its store. The same array thus yields the same address in both
        // states, which is how the tests show that nothing was copied.
        const T* value = asset.data();
        if (value == nullptr) value = app.store<T>().get(*asset.stored_id());
        // Picked by member name: meshes have vertices, the mask buffer has words, the image has
        // data. A mesh adds its vertex array only, not its indices.
        if constexpr (requires { value->vertices; }) {
            out.push_back(value->vertices.data());
        } else if constexpr (requires { value->words; }) {
            out.push_back(value->words.data());
        } else {
            out.push_back(value->data.data());
        }
    };
    const auto slots = [&](const std::vector<TextureSlot>& list) {
        for (const auto& s : list) {
            add(s.texture);
            if (s.mask) add(*s.mask);
        }
    };
    for (const auto& p : art.solids) add(p.mesh);
    for (const auto& p : art.lines) add(p.mesh);
    for (const auto* parts : {&art.images, &art.glyphs}) {
        for (const auto& p : *parts) {
            add(p.mesh);
            slots(p.textures);
        }
    }
    for (const auto& m : art.transparent.solid_meshes) add(m);
    for (const auto& m : art.transparent.line_meshes) add(m);
    for (const auto& m : art.transparent.image_meshes) add(m);
    for (const auto& m : art.transparent.glyph_meshes) add(m);
    slots(art.transparent.image_textures);
    slots(art.transparent.glyph_textures);
    return out;
}

// Gives pointers into the art's vectors, opaque slots before transparent ones. They hold until a
// slot or part is added, so callers use them at once.
std::vector<TextureSlot*> slots_of(PageArt& art) {
    std::vector<TextureSlot*> out;
    for (auto* parts : {&art.images, &art.glyphs}) {
        for (auto& p : *parts) {
            for (auto& s : p.textures) out.push_back(&s);
        }
    }
    for (auto& s : art.transparent.image_textures) out.push_back(&s);
    for (auto& s : art.transparent.glyph_textures) out.push_back(&s);
    return out;
}

// Whether every asset of the page is stored (true) or held (false), and its slots have materials.
void expect_page_state(PageArt& art, bool stored, const char* what) {
    // Meshes are sampled: the solids and the transparent glyph meshes stand for the other lists,
    // while every slot is looked at.
    for (const auto& p : art.solids) EXPECT_EQ(p.mesh.is_stored(), stored) << what;
    for (const auto& m : art.transparent.glyph_meshes) EXPECT_EQ(m.is_stored(), stored) << what;
    for (TextureSlot* s : slots_of(art)) {
        EXPECT_EQ(s->texture.is_stored(), stored) << what;
        if (s->mask) {
            EXPECT_EQ(s->mask->is_stored(), stored) << what;
        }
        // A held slot has no material at all, so a page that comes back must get new ones.
        EXPECT_EQ(s->material.has_value(), stored) << what;
    }
}

// Call it on a stored page only: a held slot has no material to dereference. The different
// material types become untyped handles, so that one list can hold them all.
std::vector<engine::UntypedHandle> materials_of(PageArt& art) {
    std::vector<engine::UntypedHandle> out;
    for (TextureSlot* s : slots_of(art)) {
        out.push_back(std::visit([](const auto& h) { return engine::UntypedHandle(h); }, *s->material));
    }
    return out;
}

struct PostUpdateTest : ::testing::Test, PostUpdateApp {
    void two_pages() {
        doc().page_art.push_back(page_art());
        doc().page_art.push_back(page_art());
    }
    template <class T>
    std::size_t stored() {
        return store<T>().len();
    }
};

// Goes from page A to B and back. The arrays must keep their addresses through both moves, while
// the materials are made anew each time a page is stored.
TEST_F(PostUpdateTest, PageSwitchesMoveTheSameArraysOutAndBackWithNewMaterials) {
    two_pages();
    frame();
    // Taken after both pages are added, because growing page_art could move them.
    PageArt& a = doc().page_art[0];
    PageArt& b = doc().page_art[1];
    EXPECT_EQ(doc().assets_page, 0U);
    expect_page_state(a, true, "A first");
    expect_page_state(b, false, "B first");
    const auto arrays = arrays_of(a, *this);
    // Taken now, since the slots lose their materials when page A is withdrawn.
    const auto first_materials = materials_of(a);
    EXPECT_EQ(engine::focus_page(), std::uint64_t{1} << 63) << "the first page needs no request";

    // A test only asks for the page; the frame then moves current_page, the stored assets and the
    // engine's focus page together.
    doc().requested_page = 1;
    frame();
    EXPECT_EQ(doc().current_page, 1U);
    EXPECT_EQ(doc().assets_page, 1U);
    EXPECT_EQ(engine::focus_page(), 1U);
    expect_page_state(a, false, "A after B");
    expect_page_state(b, true, "B");
    EXPECT_EQ(arrays_of(a, *this), arrays) << "held again without copies";
    // One page's assets: 2 + 2 colour meshes, 2 + 2 image meshes, 4 textures, 2 masks, 1 material each.
    EXPECT_EQ(stored<ColorMesh>(), 4U);
    EXPECT_EQ(stored<ImageMesh>(), 4U);
    EXPECT_EQ(stored<VitrelImage>(), 4U);
    EXPECT_EQ(stored<VitrelStorageBuffer>(), 2U);
    for (std::size_t n : {stored<VitrelImageMaterial>(), stored<VitrelMsdfMaterial>(),
                          stored<VitrelBlendImageMaterial>(), stored<VitrelBlendMsdfMaterial>()}) {
        EXPECT_EQ(n, 1U);
    }

    doc().requested_page = 0;
    frame();
    expect_page_state(a, true, "A again");
    expect_page_state(b, false, "B after A");
    EXPECT_EQ(arrays_of(a, *this), arrays) << "stored again unchanged";
    const auto again = materials_of(a);
    ASSERT_EQ(again.size(), first_materials.size());
    for (std::size_t i = 0; i < again.size(); ++i) EXPECT_NE(again[i], first_materials[i]) << "slot " << i;
    // One rend per opaque part (solid, line, image, glyph) and one per transparent command.
    EXPECT_EQ(opaque().rends.size(), 4U);
    EXPECT_EQ(transparent().rends.size(), 4U);
}

// The ticks prove more than the flags: a frame could raise a flag, do the work and clear it again,
// and only the ticks would show it.
TEST_F(PostUpdateTest, ARequestForTheCurrentPageIsConsumedAndRaisesNothing) {
    two_pages();
    frame();
    const auto lists = changed_tick<gpu_assets::OpaqueRends<Opaque>>();
    const auto meshes = changed_tick<engine::Assets<ColorMesh>>();
    doc().requested_page = 0;
    frame();
    EXPECT_FALSE(doc().requested_page.has_value());
    EXPECT_FALSE(doc().page_assets_dirty || doc().draw_lists_dirty || doc().highlight_rends_dirty ||
                 doc().highlight_meshes_dirty || doc().outline_mesh_dirty);
    EXPECT_EQ(changed_tick<gpu_assets::OpaqueRends<Opaque>>(), lists);
    EXPECT_EQ(changed_tick<engine::Assets<ColorMesh>>(), meshes);
}

// The frame does not limit the request to the two pages there are: assets_page becomes 5, page 0
// is withdrawn as in a normal switch, and no art takes its place.
TEST_F(PostUpdateTest, APageBeyondTheArtStoresNothingAndEmptiesThePageLists) {
    two_pages();
    frame();
    ASSERT_FALSE(opaque().rends.empty());
    doc().requested_page = 5;
    frame();
    EXPECT_EQ(doc().assets_page, 5U);
    expect_page_state(doc().page_art[0], false, "the old page");
    EXPECT_EQ(stored<ColorMesh>(), 0U);
    EXPECT_EQ(stored<VitrelImage>(), 0U);
    EXPECT_TRUE(opaque().rends.empty() && opaque().index_ranges.empty());
    EXPECT_TRUE(transparent().rends.empty() && transparent().ranges.empty());
}

// New parts may arrive for a page that is already stored. The stored mesh keeps its id and just
// the new part is added (4 + 1 = 5 colour meshes), but each slot gets a new material.
TEST_F(PostUpdateTest, NewMeshDataForTheCurrentPageStoresOnlyTheNewPartsButRenewsEveryMaterial) {
    two_pages();
    frame();
    PageArt& a = doc().page_art[0];
    const auto old_mesh = *a.solids[0].mesh.stored_id();
    auto old_materials = materials_of(a);
    a.solids.push_back(color_part({{0, 3}}));
    // Adding a part raises no flag by itself: the first flag has the part stored, the second has
    // the draw lists rebuilt.
    doc().page_assets_dirty = true;
    doc().draw_lists_dirty = true;
    frame();
    EXPECT_EQ(*a.solids[0].mesh.stored_id(), old_mesh) << "a stored part stays as it is";
    EXPECT_TRUE(a.solids[1].mesh.is_stored());
    EXPECT_EQ(stored<ColorMesh>(), 5U);
    const auto renewed = materials_of(a);
    for (std::size_t i = 0; i < renewed.size(); ++i) EXPECT_NE(renewed[i], old_materials[i]) << "slot " << i;
    // The test's own handles go first, so that the count after the next frame depends on the
    // Document and the draw lists alone.
    old_materials.clear();
    frame();
    EXPECT_EQ(stored<VitrelImageMaterial>(), 1U) << "the old materials went with the rebuilt lists";
    EXPECT_EQ(opaque().rends.size(), 5U);
}

TEST_F(PostUpdateTest, OneChangedColourReplacesAllThreeHighlightMaterials) {
    frame();
    // This refers to the live Document, so the handles are copied into an array before the change;
    // afterwards h shows the new ones.
    const auto& h = doc().highlights;
    const std::array before{h.selection_material, h.match_material, h.active_match_material};
    const auto lists = changed_tick<gpu_assets::OpaqueRends<Highlight>>();
    frame();
    EXPECT_EQ(changed_tick<gpu_assets::OpaqueRends<Highlight>>(), lists) << "equal colours change nothing";
    // Only the active colour differs, yet the selection material is replaced too, with its colour
    // kept.
    settings().find_highlight_active_color = {1, 2, 3, 4};
    frame();
    const std::array after{h.selection_material, h.match_material, h.active_match_material};
    for (int i = 0; i < 3; ++i) EXPECT_NE(after[i], before[i]) << i;
    EXPECT_EQ(doc().active_match_color, (settings::Srgba{1, 2, 3, 4}));
    EXPECT_EQ(store<VitrelHighlightMaterial>().get(after[2])->color, (std::array<std::uint8_t, 4>{1, 2, 3, 4}));
    EXPECT_EQ(store<VitrelHighlightMaterial>().get(after[0])->color,
              (std::array<std::uint8_t, 4>{40, 160, 240, 128}));
    EXPECT_NE(changed_tick<gpu_assets::OpaqueRends<Highlight>>(), lists) << "the highlight list is rebuilt";
}

// Annotations on page 0: 0 at (10, 20)-(30, 40), 1 at (100, 100)-(110, 120), 2 without bounds.
struct OutlineTest : PostUpdateTest {
    void SetUp() override {
        two_pages();
        PageAnnotations page;
        // The third record keeps has_bounds unset, which gives the case with no outline.
        page.records.resize(3);
        page.records[0].has_bounds = 1;
        page.records[0].rect = {10, 20, 30, 40};
        page.records[0].id = annotation_ref(0);
        page.records[1].has_bounds = 1;
        page.records[1].rect = {100, 100, 110, 120};
        page.records[1].id = annotation_ref(1);
        page.records[2].id = annotation_ref(2);
        doc().page_annotations.emplace_back(std::move(page));
        doc().page_annotations.emplace_back();
        doc().annotation_visibility = {true, true, true};
        doc().annotation_highlights_shown = true;
        settings().annotations_highlight_hovered_thickness = 2.0F;
        settings().annotations_highlight_selected_thickness = 3.0F;
    }
    // One frame with the panel open (the UI raises the flag in every such frame).
    void panel_frame() {
        doc().outline_dirty = true;
        frame();
    }
    // There must be a mesh, so call this only when an outline is expected. The mesh is read from
    // the Document while held and from the store while stored.
    const ColorMesh& outline() {
        const auto& mesh = *doc().annotation_outline.mesh;
        return mesh.data() ? *mesh.data() : *store<ColorMesh>().get(*mesh.stored_id());
    }
    std::vector<std::array<float, 2>> corners(std::size_t first) {
        std::vector<std::array<float, 2>> out;
        for (std::size_t i = first; i < first + 8; ++i) out.push_back({outline().vertices[i].x, outline().vertices[i].y});
        return out;
    }
};

// The vertices alternate between outer and inner corner, going round from (x0, y0) by (x1, y0) and
// (x1, y1) to (x0, y1). For ring(10, 20, 30, 40, 2) they begin (8, 18), (10, 20), (32, 18), (30,
// 20): the inner edge is the annotation's rectangle and the thickness grows outwards.
std::vector<std::array<float, 2>> ring(float x0, float y0, float x1, float y1, float t) {
    return {{x0 - t, y0 - t}, {x0, y0}, {x1 + t, y0 - t}, {x1, y0},
            {x1 + t, y1 + t}, {x1, y1}, {x0 - t, y1 + t}, {x0, y1}};
}

TEST_F(OutlineTest, OutlineGeometryFollowsTheHoveredAndSelectedAnnotations) {
    using Kind = OutlineKey::Kind;
    // In the nested case the selected ring is 3 wide round (10, 20)-(30, 40), so its outer edge is
    // (7, 17)-(33, 43); the hovered ring starts there, and neither covers the other.
    struct Case {
        const char* name;
        std::optional<AnnotationAddress> hovered, selected;
        Kind kind;
        std::vector<std::vector<std::array<float, 2>>> rings;  // in mesh order
    };
    // One logical pixel is one world unit: scale 1 with 1000 physical pixels over 500 logical ones.
    const std::vector<Case> cases = {
        {"hovered", AnnotationAddress{0, 0}, {}, Kind::HoveredOnly, {ring(10, 20, 30, 40, 2)}},
        {"selected", {}, AnnotationAddress{0, 1}, Kind::SelectedOnly, {ring(100, 100, 110, 120, 3)}},
        {"both, selected first",
         AnnotationAddress{0, 0},
         AnnotationAddress{0, 1},
         Kind::HoveredAndSelected,
         {ring(100, 100, 110, 120, 3), ring(10, 20, 30, 40, 2)}},
        {"the same one, nested",
         AnnotationAddress{0, 0},
         AnnotationAddress{0, 0},
         Kind::HoveredAndSelected,
         {ring(10, 20, 30, 40, 3), ring(7, 17, 33, 43, 2)}},
        {"no bounds", AnnotationAddress{0, 2}, {}, Kind::NoOutline, {}},
    };
    // The cases share one Document, so each also checks the change from the outline before it; the
    // last one has a mesh to remove.
    for (const Case& c : cases) {
        doc().hovered_annotation = c.hovered;
        doc().selected_annotation = c.selected;
        panel_frame();
        ASSERT_EQ(doc().annotation_outline.key.kind, c.kind) << c.name;
        if (c.rings.empty()) {
            EXPECT_FALSE(doc().annotation_outline.mesh.has_value()) << c.name;
            continue;
        }
        ASSERT_EQ(outline().vertices.size(), 8 * c.rings.size()) << c.name;
        ASSERT_EQ(outline().indices.size(), 24 * c.rings.size()) << c.name;
        for (std::size_t r = 0; r < c.rings.size(); ++r) EXPECT_EQ(corners(8 * r), c.rings[r]) << c.name << " " << r;
        // Each side of the frame is two triangles between neighbouring corner pairs, so 4 sides x
        // 2 x 3 = 24 indices; the last side wraps back to vertices 0 and 1.
        const std::vector<std::uint32_t> first(outline().indices.data(), outline().indices.data() + 24);
        EXPECT_EQ(first, (std::vector<std::uint32_t>{0, 1, 2, 2, 1, 3, 2, 3, 4, 4, 3, 5,
                                                     4, 5, 6, 6, 5, 7, 6, 7, 0, 0, 7, 1}));
        if (c.rings.size() == 2) {
            // The second ring's indices start after the eight vertices of the first.
            EXPECT_EQ(outline().indices[24], 8U) << c.name;
        }
        const auto& v = outline().vertices[0];
        EXPECT_EQ(v.blend_mode_z, 4U);
        // Vertex 0 belongs to the first ring, which is the selected one unless only the hovered
        // annotation is outlined.
        const auto rgb = c.kind == Kind::HoveredOnly ? settings().annotations_highlight_hovered_color
                                                     : settings().annotations_highlight_selected_color;
        EXPECT_EQ(v.color, gpu_assets::pack_color(rgb.red, rgb.green, rgb.blue, 255)) << c.name;
        EXPECT_TRUE(doc().annotation_outline.mesh->is_stored()) << c.name;
    }
}

TEST_F(OutlineTest, AZoomRebuildsTheOutlineAndAnIdleFrameChangesNothing) {
    doc().selected_annotation = AnnotationAddress{0, 0};
    panel_frame();
    const auto first = *doc().annotation_outline.mesh->stored_id();
    const auto ticks = [&] {
        return std::array{changed_tick<engine::Assets<ColorMesh>>(), changed_tick<engine::Assets<ImageMesh>>(),
                          changed_tick<engine::Assets<HighlightMesh>>(),
                          changed_tick<engine::Assets<VitrelImageMaterial>>(),
                          changed_tick<engine::Assets<VitrelHighlightMaterial>>(),
                          changed_tick<engine::Assets<VitrelImage>>(),
                          changed_tick<gpu_assets::OpaqueRends<Opaque>>(),
                          changed_tick<gpu_assets::TransparentRends>(),
                          changed_tick<gpu_assets::OpaqueRends<Highlight>>()};
    };
    const auto idle = ticks();
    // panel_frame raises outline_dirty again, but the outline key comes out the same, so none of
    // the ticks may move.
    panel_frame();
    EXPECT_EQ(ticks(), idle) << "an idle frame with the panel open";
    EXPECT_EQ(*doc().annotation_outline.mesh->stored_id(), first);

    app.world().get<render::OrthographicProjection>(camera)->scale = 2.0F;  // zoom out by two
    panel_frame();
    // The selected thickness of 3 logical pixels is now 3 x 2 = 6 world units, so the line keeps
    // its width on screen.
    EXPECT_EQ(doc().annotation_outline.key.first.thickness, 6.0F);
    EXPECT_NE(*doc().annotation_outline.mesh->stored_id(), first);
    EXPECT_EQ(corners(0), ring(10, 20, 30, 40, 6));
    // Entry 8 of the array is the highlight list, which has to name the new mesh.
    EXPECT_NE(changed_tick<gpu_assets::OpaqueRends<Highlight>>(), idle[8]);
}

TEST_F(OutlineTest, AViewportWithoutWidthOrPixelSizeKeepsTheOutline) {
    struct Case {
        const char* name;
        std::uint32_t width;
        float scale;
    };
    // Width 0 gives no pixel size to work with, and an infinite or NaN scale gives no usable
    // thickness. NaN also never equals itself, so a key that contained it would differ in every
    // plain comparison.
    const std::vector<Case> cases = {
        {"minimised", 0, 0.5F},
        {"infinite pixel", 1000, std::numeric_limits<float>::infinity()},
        {"NaN pixel", 1000, std::numeric_limits<float>::quiet_NaN()},
    };
    doc().selected_annotation = AnnotationAddress{0, 0};
    panel_frame();
    const OutlineKey key = doc().annotation_outline.key;
    const auto mesh = *doc().annotation_outline.mesh->stored_id();
    for (const Case& c : cases) {
        app.world().get<shell::Window>(window)->resolution.physical_width = c.width;
        app.world().get<render::OrthographicProjection>(camera)->scale = c.scale;
        doc().hovered_annotation = AnnotationAddress{0, 1};  // would change the key
        const auto lists = changed_tick<gpu_assets::OpaqueRends<Highlight>>();
        panel_frame();
        // The flag is cleared although nothing is built, so the skipped frame leaves no pending
        // work.
        EXPECT_FALSE(doc().outline_dirty) << c.name;
        EXPECT_EQ(doc().annotation_outline.key, key) << c.name;
        EXPECT_EQ(*doc().annotation_outline.mesh->stored_id(), mesh) << c.name;
        EXPECT_EQ(changed_tick<gpu_assets::OpaqueRends<Highlight>>(), lists) << c.name;
    }
}

TEST_F(OutlineTest, ClosingThePanelWithdrawsTheMeshAndReopeningPlacesItUnchanged) {
    doc().hovered_annotation = AnnotationAddress{0, 0};
    panel_frame();
    // The address of the vertex array tells a mesh that was put back from one that was built
    // again.
    const void* vertices = outline().vertices.data();
    ASSERT_EQ(highlights().rends.size(), 1U);

    doc().annotation_highlights_shown = false;  // as the UI closes the panel
    // The outline key does not change when the panel closes, so these two flags are what has the
    // mesh withdrawn and the list rebuilt.
    doc().outline_mesh_dirty = doc().highlight_rends_dirty = true;
    panel_frame();
    EXPECT_FALSE(doc().annotation_outline.mesh->is_stored());
    EXPECT_EQ(doc().annotation_outline.key.kind, OutlineKey::Kind::HoveredOnly);
    EXPECT_TRUE(highlights().rends.empty());

    doc().annotation_highlights_shown = true;
    doc().outline_mesh_dirty = doc().highlight_rends_dirty = true;
    panel_frame();
    EXPECT_TRUE(doc().annotation_outline.mesh->is_stored());
    EXPECT_EQ(outline().vertices.data(), vertices) << "placed again, not rebuilt";
    EXPECT_EQ(highlights().rends.size(), 1U);
}

TEST_F(PostUpdateTest, SearchAndSelectionMeshesAreStoredOnTheirPageOnly) {
    two_pages();
    auto highlight_mesh = [] {
        return page_assets::StoredAsset<HighlightMesh>(
            HighlightMesh{utils::SharedArray<gpu_assets::HighlightVertex>::zeroed(4),
                          utils::SharedArray<std::uint32_t>::zeroed(6)});
    };
    auto& pages = doc().highlights.search.highlights;
    for (std::uint64_t page : {0, 1}) pages[page] = {{{0, 6}}, highlight_mesh(), page};
    // The selection lies on page 0 by default, so it is stored in the first frame and withdrawn
    // with that page.
    doc().highlights.selection.emplace();
    doc().highlights.selection->highlight = highlight_mesh();
    doc().highlights.selection->end_glyph = 1;  // over a page whose text has not arrived
    doc().search_highlights_shown = true;
    frame();
    EXPECT_TRUE(pages[0].mesh.is_stored());
    EXPECT_FALSE(pages[1].mesh.is_stored());
    EXPECT_TRUE(doc().highlights.selection->highlight.is_stored());
    EXPECT_EQ(highlights().rends.size(), 2U) << "the matches and the selection";

    doc().requested_page = 1;
    frame();
    EXPECT_EQ(doc().highlights.highlight_page, 1U);
    EXPECT_FALSE(pages[0].mesh.is_stored()) << "the previous page's mesh is withdrawn";
    EXPECT_TRUE(pages[1].mesh.is_stored());
    EXPECT_FALSE(doc().highlights.selection->highlight.is_stored());
    EXPECT_EQ(highlights().rends.size(), 1U);

    doc().search_highlights_shown = false;  // the find panel closes
    doc().highlight_meshes_dirty = doc().highlight_rends_dirty = true;
    frame();
    EXPECT_FALSE(pages[1].mesh.is_stored());
    EXPECT_TRUE(highlights().rends.empty());
    EXPECT_EQ(stored<HighlightMesh>(), 0U);
}

TEST_F(PostUpdateTest, AVisibilityChangeRebuildsTheSelectionFromItsGlyphRange) {
    two_pages();
    doc().layers.resize(2);
    HandText text;
    // Only b is put on layer 1, so hiding that layer takes out the middle glyph.
    text.glyph("a", {{0, 0}}, false).glyph("b", {{5, 0}}, true, 1).glyph("c", {{10, 0}}, true);
    install_per_page(doc(), {SharedTextData(text.page(0)), nullptr});
    // Selects glyphs 0 up to, not including, 3 on page 0; while both layers are visible all three
    // give text.
    selection_text(doc().highlights, 0, 0, 3, layer_visibility(doc()));
    ASSERT_EQ(doc().highlights.selection->text, "abc");
    frame();
    doc().layers[1].visible = false;  // as a layer switch does
    // selection_dirty has the selection rebuilt; the other two have the new mesh stored and the
    // list refilled.
    doc().selection_dirty = doc().highlight_meshes_dirty = doc().highlight_rends_dirty = true;
    frame();
    const TextSelection& s = *doc().highlights.selection;
    EXPECT_FALSE(doc().selection_dirty);
    EXPECT_EQ(s.text, "ac");
    // The range still spans the hidden glyph; only the text and the quads leave it out.
    EXPECT_EQ(s.first_glyph, 0U);
    EXPECT_EQ(s.end_glyph, 3U);
    // Six indices per visible glyph: 2 x 6 = 12, which is also the length of the single pair in
    // the list.
    EXPECT_EQ(s.index_count, 12U) << "two quads";
    EXPECT_TRUE(s.highlight.is_stored());
    ASSERT_EQ(highlights().rends.size(), 1U);
    EXPECT_EQ(pairs_of(highlights(), highlights().rends[0]), (std::vector<IndexRange>{{0, 12}}));
}

TEST_F(PostUpdateTest, TheFramesAssetEventsArePublishedInItsPostUpdate) {
    two_pages();
    frame();
    const auto& events = app.world().resource<engine::Events<engine::AssetEvent<ColorMesh>>>();
    // Counts the events of the given kind, not just the added ones. events is a reference, so each
    // call sees the state after the latest frame.
    const auto added_ids = [&](engine::AssetEvent<ColorMesh>::Kind kind) {
        std::size_t n = 0;
        for (const auto& e : events.current()) n += e.event.kind == kind ? 1 : 0;
        return n;
    };
    EXPECT_EQ(added_ids(engine::AssetEvent<ColorMesh>::Kind::Added), 4U);
    doc().requested_page = 1;
    frame();
    EXPECT_EQ(added_ids(engine::AssetEvent<ColorMesh>::Kind::Removed), 4U);
    // current() still has the first frame's 4 events besides the 4 for page 1, so the counts add
    // up over these two frames.
    EXPECT_EQ(added_ids(engine::AssetEvent<ColorMesh>::Kind::Added), 8U);
}

}  // namespace
}  // namespace qx::core::document
