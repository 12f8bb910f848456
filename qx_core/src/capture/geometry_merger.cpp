/*
 * Sorts transparent items into ordered draw batches by keeping two structures in step: the bin
 * list and a tree of boxes whose leaves point back into that list. Adding a boxed or line item
 * searches the tree for the last bin it overlaps, scans the list from the next bin on for one of
 * its kind, then writes the tree leaves and the entry. Leaves hold plain indices, so bins and
 * entries are appended here and not moved or erased, and a leaf's indices must match the place its
 * entry is about to take.
 */
#include "capture/geometry_merger.hpp"

#include "qx_base/panic.hpp"

namespace qx::core::capture {
namespace {

// Grows `bounds` by `box`: a side keeps its value only when strictly beyond the box's.
void grow(capture::Box& bounds, const capture::Box& box) {
    bounds.min_x = bounds.min_x < box.min_x ? bounds.min_x : box.min_x;
    bounds.min_y = bounds.min_y < box.min_y ? bounds.min_y : box.min_y;
    bounds.max_x = bounds.max_x > box.max_x ? bounds.max_x : box.max_x;
    bounds.max_y = bounds.max_y > box.max_y ? bounds.max_y : box.max_y;
}

// The flags move one way: a single item that is not Normal clears all_normal for the whole bin, a
// single translucent one sets any_translucent, and later items cannot undo either. Callers write
// the tree leaf first, while entries.size() is still the index this entry will get.
template <class Entry>
void join(ItemBin<Entry>& bin, Entry entry, bool all_normal, bool translucent) {
    grow(bin.bounds, entry.box);
    bin.entries.push_back(std::move(entry));
    bin.all_normal = bin.all_normal && all_normal;
    bin.any_translucent = bin.any_translucent || translucent;
}

// A leaf names bins, entries and segments by index; one outside its list is a broken invariant.
template <class T>
const T& element(const std::vector<T>& list, std::uint64_t index) {
    QX_ASSERT(index < list.size(), "merger leaf index {} outside a list of {}", index, list.size());
    return list[index];
}

// MergerLeaf stores 32-bit indices; a silently cut value would make a leaf name the wrong entry.
std::uint32_t narrow(std::size_t value) {
    QX_ASSERT(value <= UINT32_MAX, "merger index {} does not fit 32 bits", value);
    return static_cast<std::uint32_t>(value);
}

bool any_segment_touches(const capture::Box& box, const std::vector<LineSegment>& segments) {
    for (const LineSegment& segment : segments) {
        if (rect_overlaps_segment(box, segment)) {
            return true;
        }
    }
    return false;
}

// merge_item calls this for Solid, Image and Glyph bins; Line, Group and None bins have no
// RectEntry list and end in the panic.
const std::vector<RectEntry>& rect_entries(const GeometryBin& bin) {
    if (const auto* solid = std::get_if<SolidBin>(&bin)) {
        return solid->entries;
    }
    if (const auto* image = std::get_if<ImageBin>(&bin)) {
        return image->entries;
    }
    if (const auto* glyph = std::get_if<GlyphBin>(&bin)) {
        return glyph->entries;
    }
    QX_PANIC("bin of kind {} holds no boxed entries", bin.index());
}

// Lets add_rect_item turn its bin type into the kind to search for. A bin type left at this
// default would search for None bins, and std::get<Bin> would then throw on the one it found.
template <class Bin>
constexpr GeometryKind BIN_KIND = GeometryKind::None;
template <>
constexpr GeometryKind BIN_KIND<SolidBin> = GeometryKind::Solid;
template <>
constexpr GeometryKind BIN_KIND<ImageBin> = GeometryKind::Image;
template <>
constexpr GeometryKind BIN_KIND<GlyphBin> = GeometryKind::Glyph;

}  // namespace

std::uint64_t GeometryMerger::first_bin_of(GeometryKind kind, std::uint64_t position) const {
    for (std::uint64_t index = position; index < bins_.size(); ++index) {
        if (kind_of(bins_[index]) == kind) {
            return index;
        }
    }
    return bins_.size();
}

// Even an overlap with an item of the same kind pushes the new item past that bin. With bins Solid
// 0, Image 1, Solid 2, a box that last overlaps bin 1 gives 2, so a solid item joins bin 2; one
// that overlaps bin 2 gives 3 and opens a new bin.
std::uint64_t GeometryMerger::find_last_overlap(const capture::Box& box) {
    // A Line leaf covers just the box around one segment, so the segment itself is tested again
    // here. For the other kinds the leaf's box is the item's own. Leaves of emptied bins stay in
    // the tree, so they are turned down by kind, before their entry index is used.
    const auto counts = [&](const capture::LayeredRTree<MergerLeaf>::Leaf& leaf) {
        const GeometryBin& bin = element(bins_, leaf.layer);
        if (const auto* lines = std::get_if<LineBin>(&bin)) {
            const LineEntry& entry = element(lines->entries, leaf.value.entry_index);
            return rect_overlaps_segment(box, element(entry.segments, leaf.value.segment_index));
        }
        return kind_of(bin) != GeometryKind::None;
    };
    const auto* found = tree_.query_box(box, scratch_, counts);
    return found == nullptr ? 0 : found->layer + 1;
}

template <class Bin>
void GeometryMerger::add_rect_item(std::uint64_t position, const capture::Box& box, bool all_normal,
                                   bool translucent, std::uint64_t item_index) {
    const std::uint64_t target = first_bin_of(BIN_KIND<Bin>, position);
    if (target < bins_.size()) {
        Bin& bin = std::get<Bin>(bins_[target]);
        // The leaf takes entries.size() as its entry index, so it has to be inserted before join
        // appends the entry.
        tree_.insert(box, target, {narrow(bin.entries.size()), 0});
        join(bin, RectEntry{box, item_index}, all_normal, translucent);
        return;
    }
    // The bin does not exist yet: bins_.size() is the index it gets from emplace_back below, and
    // its first entry is 0.
    tree_.insert(box, bins_.size(), {0, 0});
    Bin bin;
    bin.entries.push_back(RectEntry{box, item_index});
    bin.bounds = box;
    bin.all_normal = all_normal;
    bin.any_translucent = translucent;
    bins_.emplace_back(std::move(bin));
}

void GeometryMerger::add_to_merge_bin(const capture::Box& box, bool all_normal, bool translucent,
                                      std::uint64_t item_index) {
    add_rect_item<SolidBin>(find_last_overlap(box), box, all_normal, translucent, item_index);
}

void GeometryMerger::add_to_image_bin(const capture::Box& box, bool all_normal, bool translucent,
                                      std::uint64_t item_index) {
    add_rect_item<ImageBin>(find_last_overlap(box), box, all_normal, translucent, item_index);
}

// The position must still be current: if a bin was added after it was computed, an overlap with
// that bin goes unnoticed.
void GeometryMerger::add_to_glyph_bin(std::uint64_t position, const capture::Box& box, bool all_normal,
                                      bool translucent, std::uint64_t item_index) {
    add_rect_item<GlyphBin>(position, box, all_normal, translucent, item_index);
}

// The tree is queried with the box of the whole item, then the new item's segments are tested
// against each candidate leaf. The query has to finish before the segments are moved into the
// entry, because the test reads them by reference.
void GeometryMerger::merge_item(const capture::Box& box, std::vector<LineSegment> segments, bool all_normal,
                                bool translucent, std::uint64_t item_index) {
    const auto counts = [&](const capture::LayeredRTree<MergerLeaf>::Leaf& leaf) {
        const GeometryBin& bin = element(bins_, leaf.layer);
        switch (kind_of(bin)) {
            case GeometryKind::Line: {
                const LineEntry& entry = element(std::get<LineBin>(bin).entries, leaf.value.entry_index);
                const LineSegment& stored = element(entry.segments, leaf.value.segment_index);
                for (const LineSegment& segment : segments) {
                    if (segments_overlap(stored, segment)) {
                        return true;
                    }
                }
                return false;
            }
            case GeometryKind::Solid:
            case GeometryKind::Image:
            case GeometryKind::Glyph: {
                return any_segment_touches(element(rect_entries(bin), leaf.value.entry_index).box, segments);
            }
            case GeometryKind::Group:
                // A nested group counts as one filled box here, whatever it contains.
                return any_segment_touches(std::get<GroupBin>(bin).bounds, segments);
            case GeometryKind::None:
                return false;
        }
        return false;
    };
    const auto* found = tree_.query_box(box, scratch_, counts);
    const std::uint64_t position = found == nullptr ? 0 : found->layer + 1;

    const std::uint64_t target = first_bin_of(GeometryKind::Line, position);
    const bool joins = target < bins_.size();
    const std::uint32_t entry_index = joins ? narrow(std::get<LineBin>(bins_[target]).entries.size()) : 0;
    // One leaf per segment keeps the gaps inside an item free. If two segments have the boxes
    // (0,0)-(10,1) and (0,9)-(10,10), a later box (4,4)-(6,6) meets neither leaf, though it lies
    // within the item's box.
    for (std::size_t i = 0; i < segments.size(); ++i) {
        tree_.insert(segments[i].box(), target, {entry_index, narrow(i)});
    }
    LineEntry entry{std::move(segments), box, item_index};
    if (joins) {
        join(std::get<LineBin>(bins_[target]), std::move(entry), all_normal, translucent);
        return;
    }
    LineBin bin;
    bin.entries.push_back(std::move(entry));
    bin.bounds = box;
    bin.all_normal = all_normal;
    bin.any_translucent = translucent;
    bins_.emplace_back(std::move(bin));
}

// No overlap search is needed, since the end of the list is already after every bin the group
// could overlap. The leaf makes later items that overlap the bounds go behind the group.
void GeometryMerger::add_group_bin(const capture::Box& bounds, std::uint64_t begin_group_item,
                                   std::uint64_t group_index) {
    tree_.insert(bounds, bins_.size(), {0, 0});
    bins_.emplace_back(GroupBin{bounds, begin_group_item, group_index});
}

}  // namespace qx::core::capture
