/*
 * Builds draw items in two steps: the index ranges to draw are appended to the list's shared range
 * vector, then an item is pushed that names its slice of that vector. Layer visibility decides
 * which ranges get in, and neighbouring visible ones are merged so that an item needs few of them.
 * An item without ranges is not pushed, and its list stays as it was. Highlight materials and the
 * equality of outline descriptors are handled here as well.
 */
#include "page_assets/draw_items.hpp"

#include "qx_base/panic.hpp"

namespace qx::core::page_assets {
namespace {

// The two list types name their range vector differently; these overloads let the templates below
// serve both.
std::vector<gpu_assets::IndexRange>& ranges_of(gpu_assets::TransparentRends& list) { return list.ranges; }
template <class Kind>
std::vector<gpu_assets::IndexRange>& ranges_of(gpu_assets::OpaqueRends<Kind>& list) {
    return list.index_ranges;
}

// Here start and end are positions in the list's range vector, not mesh indices. The ranges must
// already have been appended when this is called.
void push_item(gpu_assets::TransparentRends& list, engine::UntypedHandle mesh, engine::UntypedHandle material,
               std::uint64_t start, std::uint64_t end) {
    list.rends.emplace_back(gpu_assets::transparent_rend::Element{std::move(mesh), std::move(material), start, end});
}
template <class Kind>
void push_item(gpu_assets::OpaqueRends<Kind>& list, engine::UntypedHandle mesh, engine::UntypedHandle material,
               std::uint64_t start, std::uint64_t end) {
    list.rends.push_back({std::move(mesh), std::move(material), start, end});
}

bool items_eq(const OutlineItem& a, const OutlineItem& b) {
    return a.page == b.page && a.annotation == b.annotation && a.color == b.color && a.thickness == b.thickness;
}

}  // namespace

// One reference type covers both page layers and annotations, so the kind is tested first and
// picks the list that the index is checked against.
bool LayerVisibility::visible(document::LayerRef layer) const {
    if (document::is_annotation_ref(layer)) {
        const std::uint64_t index = document::annotation_index(layer);
        QX_ASSERT(index < annotations.size(), "annotation {} beyond {} visibility flags", index, annotations.size());
        return annotations[index];
    }
    QX_ASSERT(layer < layers.size(), "layer {} beyond {} layers", layer, layers.size());
    return layers[layer].visible;
}

// Draw ranges store only counts, so p must advance over hidden ranges too. While a run is open, p
// is its first index and e its end; while none is open, p is the first index of the next range.
// With counts 6, 3 and 9 from index 0 and the middle one hidden, the hidden range closes (0, 6)
// and moves p to 9, and the end of the walk closes (9, 18).
void visible_index_ranges(std::vector<gpu_assets::IndexRange>& out, RangeCursor cursor, const LayerVisibility& layers) {
    QX_ASSERT(cursor.end <= cursor.ranges.size(), "draw ranges up to {} of {}", cursor.end, cursor.ranges.size());
    std::uint32_t p = cursor.position;
    std::uint32_t e = cursor.run_end;
    bool open = cursor.open;
    for (std::uint32_t r = cursor.next; r < cursor.end; ++r) {
        const document::DrawRange& range = cursor.ranges[r];
        const bool shown = layers.visible(range.layer);
        if (open) {
            if (shown) {
                e += range.index_count;
            } else {
                out.push_back({p, e});
                p = e + range.index_count;
                open = false;
            }
        } else if (shown) {
            e = p + range.index_count;
            open = true;
        } else {
            p += range.index_count;
        }
    }
    // A run that reaches the last range has no hidden range after it to close it.
    if (open) out.push_back({p, e});
}

template <class List>
void push_rend_with_ranges(List& list, engine::UntypedHandle mesh, engine::UntypedHandle material, RangeCursor cursor,
                           const LayerVisibility& layers) {
    auto& ranges = ranges_of(list);
    // Remembering the old size serves twice: it shows whether the walk added anything, and it is
    // the start of the new item's slice.
    const std::uint64_t start = ranges.size();
    visible_index_ranges(ranges, cursor, layers);
    if (ranges.size() == start) return;  // the handles go with this call
    push_item(list, std::move(mesh), std::move(material), start, ranges.size());
}

template <class Kind>
void push_opaque_rend(const document::ColorMeshPart& entry, const engine::UntypedHandle& material,
                      const LayerVisibility& layers, gpu_assets::OpaqueRends<Kind>& list) {
    const auto* mesh = entry.mesh.handle();
    if (mesh == nullptr) {
        // Without a strong handle the mesh can still be drawn through a weak one made from its
        // stored id. A mesh with neither is skipped.
        const auto weak = entry.mesh.stored_id();
        if (!weak) return;
        push_rend_with_ranges(list, engine::UntypedHandle::weak(*weak), material,
                              RangeCursor::whole(entry.draw_ranges), layers);
        return;
    }
    push_rend_with_ranges(list, engine::UntypedHandle(*mesh), material, RangeCursor::whole(entry.draw_ranges),
                          layers);
}

template <class List>
void push_rend_with_range(List& list, engine::UntypedHandle mesh, engine::UntypedHandle material,
                          std::optional<gpu_assets::IndexRange> range) {
    if (!range) return;
    auto& ranges = ranges_of(list);
    ranges.push_back(*range);
    // The range was just appended, so the item's slice is the last element alone.
    push_item(list, std::move(mesh), std::move(material), ranges.size() - 1, ranges.size());
}

void set_highlight_materials(std::array<engine::Handle<gpu_assets::VitrelHighlightMaterial>, 3>& slots,
                             std::array<std::uint32_t, 3> colors,
                             engine::Assets<gpu_assets::VitrelHighlightMaterial>& materials) {
    for (std::size_t i = 0; i < 3; ++i) {
        const std::uint32_t c = colors[i];
        gpu_assets::VitrelHighlightMaterial material;
        // Unpacked from the low byte up: 0x80FF9933 gives r 0x33, g 0x99, b 0xFF and a 0x80. The
        // colour is set before add(), and the slot then takes the new handle in place of its old
        // one.
        material.color = {static_cast<std::uint8_t>(c), static_cast<std::uint8_t>(c >> 8),
                          static_cast<std::uint8_t>(c >> 16), static_cast<std::uint8_t>(c >> 24)};
        slots[i] = materials.add(material);
    }
}

// Comparing the alternatives first makes the std::get calls on b safe from throwing. Two
// descriptors without outline have equal indices but match no branch, so they reach the final
// false.
bool annotation_highlight_eq(const AnnotationHighlight& a, const AnnotationHighlight& b) {
    if (a.index() != b.index()) return false;
    if (const auto* x = std::get_if<HoveredOutline>(&a)) return items_eq(x->item, std::get<HoveredOutline>(b).item);
    if (const auto* x = std::get_if<SelectedOutline>(&a)) return items_eq(x->item, std::get<SelectedOutline>(b).item);
    if (const auto* x = std::get_if<HoveredAndSelectedOutlines>(&a)) {
        const auto& y = std::get<HoveredAndSelectedOutlines>(b);
        return items_eq(x->hovered, y.hovered) && items_eq(x->selected, y.selected);
    }
    return false;
}

// The templates are defined in this source file, so each list type that other sources use must be
// instantiated here; a new one fails to link until it is added.
template void push_opaque_rend(const document::ColorMeshPart&, const engine::UntypedHandle&, const LayerVisibility&,
                               gpu_assets::OpaqueRends<gpu_assets::Opaque>&);
template void push_opaque_rend(const document::ColorMeshPart&, const engine::UntypedHandle&, const LayerVisibility&,
                               gpu_assets::OpaqueRends<gpu_assets::Highlight>&);
template void push_rend_with_ranges(gpu_assets::OpaqueRends<gpu_assets::Opaque>&, engine::UntypedHandle,
                                    engine::UntypedHandle, RangeCursor, const LayerVisibility&);
template void push_rend_with_ranges(gpu_assets::OpaqueRends<gpu_assets::Highlight>&, engine::UntypedHandle,
                                    engine::UntypedHandle, RangeCursor, const LayerVisibility&);
template void push_rend_with_ranges(gpu_assets::TransparentRends&, engine::UntypedHandle, engine::UntypedHandle,
                                    RangeCursor, const LayerVisibility&);
template void push_rend_with_range(gpu_assets::OpaqueRends<gpu_assets::Opaque>&, engine::UntypedHandle,
                                   engine::UntypedHandle, std::optional<gpu_assets::IndexRange>);
template void push_rend_with_range(gpu_assets::OpaqueRends<gpu_assets::Highlight>&, engine::UntypedHandle,
                                   engine::UntypedHandle, std::optional<gpu_assets::IndexRange>);
template void push_rend_with_range(gpu_assets::TransparentRends&, engine::UntypedHandle, engine::UntypedHandle,
                                   std::optional<gpu_assets::IndexRange>);

}  // namespace qx::core::page_assets
