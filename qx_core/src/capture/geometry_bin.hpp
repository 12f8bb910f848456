#pragma once
// GeometryBin: one draw batch of a transparency group's items, all of one kind, drawn in order.

#include "capture/layered_rtree.hpp"
#include "capture/segment_overlap.hpp"

#include <cstdint>
#include <variant>
#include <vector>

namespace qx::core::capture {

// An item of a Solid, Image or Glyph bin: its box and its position in the page's transparent items.
struct RectEntry {
    capture::Box box;
    std::uint64_t item_index;
};

// An item of a Line bin, with the pieces the overlap tests look at.
struct LineEntry {
    std::vector<LineSegment> segments;
    capture::Box box;
    std::uint64_t item_index;
};

// The fields every bin of items carries.
template <class Entry>
struct ItemBin {
    std::vector<Entry> entries;
    capture::Box bounds = capture::Box::empty();  // union of the entries' boxes
    bool all_normal = true;                   // every item had the Normal blend mode
    bool any_translucent = false;             // some item was translucent
};

struct LineBin : ItemBin<LineEntry> {};
struct SolidBin : ItemBin<RectEntry> {};
struct ImageBin : ItemBin<RectEntry> {};
struct GlyphBin : ItemBin<RectEntry> {};

// A nested transparency group drawn at this point.
struct GroupBin {
    capture::Box bounds;
    std::uint64_t begin_group_item;  // the group's BeginGroup item
    std::uint64_t group_index;       // position in the group list of the transparent pass
};

// An emptied bin: skipped by every query and by the mesh builders.
struct NoneBin {};

// Variant order gives the kinds' numbers: Line 0, Solid 1, Image 2, Glyph 3, Group 4, None 5.
using GeometryBin = std::variant<LineBin, SolidBin, ImageBin, GlyphBin, GroupBin, NoneBin>;

enum class GeometryKind : std::uint8_t { Line, Solid, Image, Glyph, Group, None };

inline GeometryKind kind_of(const GeometryBin& bin) { return static_cast<GeometryKind>(bin.index()); }

}  // namespace qx::core::capture
