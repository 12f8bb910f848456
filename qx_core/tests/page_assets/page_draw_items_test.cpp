// Draw items of stored page meshes: visible runs of draw ranges, the references a draw item takes
// or gives back, store and remove events, the highlight materials and outline descriptors.

#include "page_assets/asset_storage.hpp"
#include "page_assets/draw_items.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace qx::core::page_assets {
namespace {

using document::DrawRange;
using gpu_assets::IndexRange;
using MeshStore = engine::Assets<document::ColorMesh>;
using Event = engine::AssetEvent<document::ColorMesh>;
// The plain values index Layers::entries. With the annotation bit set, the remaining bits index
// Layers::annotations instead, so 0 and 1 pick its two flags.
constexpr document::LayerRef SHOWN = 1, HIDDEN = 2, SHOWN_ANNOTATION = document::ANNOTATION_LAYER_BIT | 0,
                             HIDDEN_ANNOTATION = document::ANNOTATION_LAYER_BIT | 1;

// Entry 0 and SHOWN stay visible and only HIDDEN is switched off; of the two annotation layers the
// first is visible. The literal layer 0 in the cases below therefore counts as visible.
struct Layers {
    std::vector<document::LayerEntry> entries{document::LayerEntry::root(), document::LayerEntry::root(),
                                              document::LayerEntry::root()};
    std::vector<bool> annotations{true, false};
    Layers() { entries[HIDDEN].visible = false; }
    LayerVisibility visibility() const { return {entries, annotations}; }
};

// The contents are all zero because the tests look only at index counts, references and events,
// not at geometry.
document::ColorMesh mesh_of(std::uint32_t indices) {
    return {utils::SharedArray<tess::ColorVertex>::zeroed(3), utils::SharedArray<std::uint32_t>::zeroed(indices), false};
}

TEST(DrawItemsTest, VisibleRunsOfDrawRangesBecomeOneDrawItem) {
    struct Case {
        const char* name;
        std::vector<DrawRange> ranges;
        std::vector<IndexRange> pairs;
    };
    // Range starts are the running sum of the counts before them. In the first case the hidden 3
    // indices move the start from 6 to 9, and the neighbouring 6 and 12 merge into one pair ending
    // at 27. In the second, 4 hidden indices are followed by 2 + 3 visible ones, giving {4, 9}
    // across an annotation layer and a plain one. A visible range of zero indices still opens a
    // pair, {3, 3}, and so still yields a draw item.
    const std::vector<Case> cases = {
        {"visible, hidden, visible, visible", {{SHOWN, 6}, {HIDDEN, 3}, {SHOWN, 6}, {SHOWN, 12}}, {{0, 6}, {9, 27}}},
        {"annotations", {{HIDDEN_ANNOTATION, 4}, {SHOWN_ANNOTATION, 2}, {0, 3}}, {{4, 9}}},
        {"all hidden", {{HIDDEN, 3}, {HIDDEN_ANNOTATION, 3}}, {}},
        {"an empty visible range between hidden ones", {{HIDDEN, 3}, {SHOWN, 0}, {HIDDEN, 3}}, {{3, 3}}},
        {"no ranges", {}, {}},
    };
    for (const Case& c : cases) {
        Layers layers;
        MeshStore meshes;
        engine::Assets<gpu_assets::VitrelVertexColorMaterial> materials;
        document::ColorMeshPart part{c.ranges, StoredAsset<document::ColorMesh>(mesh_of(27))};
        // The mesh has to be in the store first: a part that still holds its value has no handle
        // for a draw item to take, and gets none.
        store_asset(part.mesh, meshes);
        const engine::UntypedHandle material(materials.add({}));
        gpu_assets::OpaqueRends<gpu_assets::Opaque> list;
        // With one range already in the list, a draw item that counted from zero instead of from
        // the current end would show up as a wrong range_start.
        list.index_ranges.push_back({100, 101});  // an earlier item's range
        push_opaque_rend(part, material, layers.visibility(), list);

        EXPECT_EQ(std::vector<IndexRange>(list.index_ranges.begin() + 1, list.index_ranges.end()), c.pairs) << c.name;
        // The slot itself owns one strong reference, so 1 means that nothing else holds the mesh
        // and 2 means that the draw item does.
        const long references = part.mesh.handle()->strong_count();
        if (c.pairs.empty()) {
            EXPECT_TRUE(list.rends.empty()) << c.name;
            EXPECT_EQ(references, 1) << c.name << ": the mesh reference is given back";
        } else {
            ASSERT_EQ(list.rends.size(), 1U) << c.name;
            EXPECT_EQ(list.rends[0].range_start, 1U);
            // range_end is exclusive: one pair gives 1 to 2, two pairs give 1 to 3, counted in
            // entries of index_ranges and not in indices.
            EXPECT_EQ(list.rends[0].range_end, 1 + c.pairs.size());
            EXPECT_EQ(list.rends[0].mesh, engine::UntypedHandle(*part.mesh.handle()));
            EXPECT_EQ(list.rends[0].material, material);
            EXPECT_EQ(references, 2) << c.name << ": the draw item holds the mesh";
        }
    }
}

TEST(DrawItemsTest, ACursorWalksPartOfAMeshAndAHeldMeshGetsNoItem) {
    Layers layers;
    const std::vector<DrawRange> ranges = {{SHOWN, 6}, {HIDDEN, 3}, {SHOWN, 6}, {SHOWN, 12}};
    gpu_assets::TransparentRends list;
    const auto mesh = engine::UntypedHandle::weak(engine::AssetId<document::ColorMesh>{4, 1});
    // The cursor covers ranges 1 and 2, with 3 as the exclusive end, and starts at index 100. The
    // hidden 3 indices take it to 103 and the visible 6 to 109; the last range of 12 lies outside
    // the cursor.
    push_rend_with_ranges(list, mesh, {}, {ranges, 100, 100, 1, 3, false}, layers.visibility());
    EXPECT_EQ(list.ranges, (std::vector<IndexRange>{{103, 109}}));
    push_rend_with_ranges(list, mesh, {}, {ranges, 0, 0, 1, 2, false}, layers.visibility());
    EXPECT_EQ(list.rends.size(), 1U) << "a cursor over hidden ranges adds nothing";
    push_rend_with_range(list, mesh, {}, IndexRange{24, 48});
    // An absent range adds nothing, so the list still has two items, the second made from the
    // explicit range above.
    push_rend_with_range(list, mesh, {}, std::nullopt);
    ASSERT_EQ(list.rends.size(), 2U);
    const auto& element = std::get<gpu_assets::transparent_rend::Element>(list.rends[1]);
    // The second item starts at entry 1 of the shared range list, right after the single pair of
    // the first.
    EXPECT_EQ(element.range_start, 1U);
    EXPECT_EQ(list.ranges[1], (IndexRange{24, 48}));

    gpu_assets::OpaqueRends<gpu_assets::Opaque> opaque;
    // store_asset is left out on purpose: without a stored handle neither a draw item nor an index
    // range may appear, even though three of the four ranges are visible.
    const document::ColorMeshPart held{ranges, StoredAsset<document::ColorMesh>(mesh_of(27))};
    push_opaque_rend(held, {}, layers.visibility(), opaque);
    EXPECT_TRUE(opaque.rends.empty() && opaque.index_ranges.empty());
}

TEST(DrawItemsTest, StoringAndRemovingAnnounceEachChangeOnceAndTheLastDrawItemMakesTheMeshUnused) {
    MeshStore meshes;
    document::ColorMeshPart part{{{SHOWN, 3}}, StoredAsset<document::ColorMesh>(mesh_of(3))};
    StoredAsset<document::ColorMesh>& slot = part.mesh;
    remove_stored_asset(slot, meshes);
    EXPECT_TRUE(meshes.take_events().empty()) << "a held slot is not removed";
    store_asset(slot, meshes);
    const auto id = *slot.stored_id();
    // Storing a slot that is already stored must be silent, which is why only one Added event is
    // expected.
    store_asset(slot, meshes);
    EXPECT_EQ(meshes.take_events(), (std::vector<Event>{{Event::Kind::Added, id}}));

    // A draw item still holds the mesh when it is taken out: its GPU copy goes with the item.
    Layers layers;
    gpu_assets::OpaqueRends<gpu_assets::Opaque> list;
    // The draw item takes a second reference, so removing the mesh below does not release its last
    // handle.
    push_opaque_rend(part, {}, layers.visibility(), list);
    ASSERT_EQ(list.rends.size(), 1U);
    remove_stored_asset(slot, meshes);
    ASSERT_NE(slot.data(), nullptr);
    EXPECT_EQ(slot.data()->indices.size(), 3U) << "the value comes back";
    // Only Removed is announced at this point. Unused has to wait until the draw item lets go.
    EXPECT_EQ(meshes.take_events(), (std::vector<Event>{{Event::Kind::Removed, id}}));
    store_asset(slot, meshes);
    const auto next = *slot.stored_id();
    // The new mesh takes over the freed index, so the index alone no longer tells old from new.
    // This makes the late Unused event below a real test of the full id.
    ASSERT_EQ(next.index, id.index);
    // Destroys the last handle to the removed mesh. Its event comes after the Added event of the
    // new mesh, and it carries the old id.
    list.rends.clear();
    EXPECT_EQ(meshes.take_events(), (std::vector<Event>{{Event::Kind::Added, next}, {Event::Kind::Unused, id}}))
        << "the last handle of the removed mesh makes it unused, never the new one in its slot";
    EXPECT_TRUE(meshes.contains(next));
}

TEST(DrawItemsTest, HighlightMaterialsAreReplacedAsAWhole) {
    engine::Assets<gpu_assets::VitrelHighlightMaterial> materials;
    std::array<engine::Handle<gpu_assets::VitrelHighlightMaterial>, 3> slots;
    const std::array<std::uint32_t, 3> colors{0x80FF0000U, 0x40112233U, 0xFF000001U};
    set_highlight_materials(slots, colors, materials);
    // These copies keep the first three materials alive, so the second call leaves 3 + 3 = 6 in
    // the store, and a count of 1 on each copy shows that the slots have moved on.
    const auto first = slots;
    set_highlight_materials(slots, colors, materials);
    EXPECT_EQ(materials.len(), 6U);
    for (std::size_t i = 0; i < 3; ++i) {
        EXPECT_FALSE(slots[i] == first[i]) << "a new material each time";
        EXPECT_EQ(first[i].strong_count(), 1) << "the slot let go of the first material";
        const auto* material = materials.get(slots[i]);
        ASSERT_NE(material, nullptr);
        EXPECT_EQ(material->topology, gpu::PrimitiveTopology::TriangleList);
        EXPECT_EQ(material->polygon_mode, gpu::PolygonMode::Fill);
    }
    // The colour is unpacked lowest byte first: 0x40112233 becomes 0x33, 0x22, 0x11, 0x40.
    EXPECT_EQ(materials.get(slots[1])->color, (std::array<std::uint8_t, 4>{0x33, 0x22, 0x11, 0x40}));
}

TEST(DrawItemsTest, AnnotationHighlightsCompareByVariantAndEveryItemField) {
    const OutlineItem item{3, 1, 2.0f, {1, 2, 3}};
    OutlineItem other_color = item;
    // Only the last colour component differs, so a comparison that stopped at an earlier field or
    // component would wrongly report equality.
    other_color.color[2] = 4;
    OutlineItem nan = item;
    nan.thickness = std::numeric_limits<float>::quiet_NaN();
    // The variant must match as well as the items. Two cases are unequal even to themselves: a NaN
    // thickness, since NaN never compares equal, and NoOutline, which does not match another
    // NoOutline.
    const struct {
        AnnotationHighlight a, b;
        bool equal;
    } cases[] = {
        {HoveredOutline{item}, HoveredOutline{item}, true},
        {HoveredOutline{item}, SelectedOutline{item}, false},
        {SelectedOutline{item}, SelectedOutline{other_color}, false},
        {HoveredAndSelectedOutlines{item, item}, HoveredAndSelectedOutlines{item, item}, true},
        {HoveredAndSelectedOutlines{item, item}, HoveredAndSelectedOutlines{item, other_color}, false},
        {HoveredOutline{nan}, HoveredOutline{nan}, false},
        {NoOutline{}, NoOutline{}, false},
    };
    for (const auto& c : cases) EXPECT_EQ(annotation_highlight_eq(c.a, c.b), c.equal) << c.a.index() << c.b.index();
}

}  // namespace
}  // namespace qx::core::page_assets
