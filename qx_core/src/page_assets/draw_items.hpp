#pragma once
// What the Document uses to turn stored page meshes into draw lists: the visible runs of a mesh's
// draw ranges, the pushes of draw items, the three highlight materials and the comparison of
// annotation-highlight descriptors. Main thread only.

#include "document/layers.hpp"
#include "document/page_art.hpp"
#include "gpu_assets/materials.hpp"
#include "gpu_assets/rends.hpp"
#include "qx_engine/untyped_handle.hpp"

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <variant>
#include <vector>

namespace qx::core::page_assets {

// The Document's layer list and annotation visibility flags, which decide a LayerRef's visibility.
// A reference outside its list is a broken invariant.
struct LayerVisibility {
    std::span<const document::LayerEntry> layers;
    const std::vector<bool>& annotations;

    [[nodiscard]] bool visible(document::LayerRef layer) const;
};

// A walk over draw ranges [next, end) of a mesh, `position` being the first index of range `next`.
struct RangeCursor {
    std::span<const document::DrawRange> ranges;
    std::uint32_t position = 0;
    std::uint32_t run_end = 0;
    std::uint32_t next = 0;
    std::uint32_t end = 0;
    bool open = false;

    // The whole of a mesh's ranges from index 0.
    static RangeCursor whole(std::span<const document::DrawRange> ranges) {
        return {ranges, 0, 0, 0, static_cast<std::uint32_t>(ranges.size()), false};
    }
};

// Appends the maximal runs of consecutive visible draw ranges as (first index, end index).
void visible_index_ranges(std::vector<gpu_assets::IndexRange>& out, RangeCursor cursor, const LayerVisibility& layers);

// A draw item over the visible runs of a stored colour mesh, taking new references of the mesh and
// the material; nothing for a held (unstored) mesh or one without visible runs.
template <class Kind>
void push_opaque_rend(const document::ColorMeshPart& entry, const engine::UntypedHandle& material,
                      const LayerVisibility& layers, gpu_assets::OpaqueRends<Kind>& list);

// A draw item of the given handles over the visible runs the cursor walks; the handles are
// dropped when no run is visible.
template <class List>
void push_rend_with_ranges(List& list, engine::UntypedHandle mesh, engine::UntypedHandle material, RangeCursor cursor,
                           const LayerVisibility& layers);

// A draw item over one given range (visibility decided by the caller); none without a range.
template <class List>
void push_rend_with_range(List& list, engine::UntypedHandle mesh, engine::UntypedHandle material,
                          std::optional<gpu_assets::IndexRange> range);

// Replaces the three highlight materials (selection, find match, active find match) by new ones of
// the given RGBA8 colours (r in the low byte), triangle list and fill.
void set_highlight_materials(std::array<engine::Handle<gpu_assets::VitrelHighlightMaterial>, 3>& slots,
                             std::array<std::uint32_t, 3> colors,
                             engine::Assets<gpu_assets::VitrelHighlightMaterial>& materials);

// One annotation's outline in an annotation-highlight descriptor.
struct OutlineItem {
    std::uint64_t page = 0;
    std::uint64_t annotation = 0;
    float thickness = 0.0f;
    std::array<std::uint8_t, 3> color{};
};
struct HoveredOutline {
    OutlineItem item;
};
struct SelectedOutline {
    OutlineItem item;
};
struct HoveredAndSelectedOutlines {
    OutlineItem hovered;
    OutlineItem selected;
};
struct NoOutline {};
using AnnotationHighlight = std::variant<HoveredOutline, SelectedOutline, HoveredAndSelectedOutlines, NoOutline>;

// Equal variants with equal items (thicknesses compared as floats, so NaN never equals); a
// descriptor without outline is never equal to anything.
bool annotation_highlight_eq(const AnnotationHighlight& a, const AnnotationHighlight& b);

}  // namespace qx::core::page_assets
