#pragma once
// GeometryMerger: packs the transparent items of one transparency group (or of the page level)
// into GeometryBins so that items which do not overlap share a batch while every two items that do
// overlap keep their drawing order.
//
// Rule: a new item goes into the first bin of its kind after the last bin holding something it
// overlaps, or into a new bin at the end. The last such bin is found as the first accepted leaf of
// a best-first search of a LayeredRTree whose leaf layers are bin indices.
//
// Overlap: boxes overlap strictly (shared edges do not count). A Line item is tested by its
// segments: against boxes with rect_overlaps_segment, against other Line items segment by segment.

#include "capture/geometry_bin.hpp"
#include "capture/layered_rtree.hpp"

#include <cstdint>
#include <vector>

namespace qx::core::capture {

// What a tree leaf names besides its bin (the leaf's layer): an entry and, for a Line entry, which
// of its segments the leaf's box covers.
struct MergerLeaf {
    std::uint32_t entry_index;
    std::uint32_t segment_index;
};

class GeometryMerger {
public:
    GeometryMerger() = default;

    // The bins in drawing order. The transparent pass may rewrite flags and empty bins into NoneBin
    // (which keeps every index valid); it adds Group bins only through add_group_bin.
    const std::vector<GeometryBin>& bins() const { return bins_; }
    std::vector<GeometryBin>& bins() { return bins_; }

    // 0 when no entry overlaps `box`, else one more than the index of the last bin that holds one.
    std::uint64_t find_last_overlap(const capture::Box& box);

    void add_to_merge_bin(const capture::Box& box, bool all_normal, bool translucent, std::uint64_t item_index);
    void add_to_image_bin(const capture::Box& box, bool all_normal, bool translucent, std::uint64_t item_index);
    // `position` is find_last_overlap(box), which the caller needed first.
    void add_to_glyph_bin(std::uint64_t position, const capture::Box& box, bool all_normal, bool translucent,
                          std::uint64_t item_index);
    // Adds a Line item; takes the segment list. An item without segments joins or opens a bin but
    // is never found by later queries.
    void merge_item(const capture::Box& box, std::vector<LineSegment> segments, bool all_normal, bool translucent,
                    std::uint64_t item_index);
    // Appends a Group bin for a nested group drawn at this point.
    void add_group_bin(const capture::Box& bounds, std::uint64_t begin_group_item, std::uint64_t group_index);

private:
    template <class Bin>
    void add_rect_item(std::uint64_t position, const capture::Box& box, bool all_normal, bool translucent,
                       std::uint64_t item_index);
    // The first bin of `kind` at or after `position`, or bins_.size().
    std::uint64_t first_bin_of(GeometryKind kind, std::uint64_t position) const;

    std::vector<GeometryBin> bins_;
    capture::LayeredRTree<MergerLeaf> tree_;
    capture::LayeredRTreeScratch scratch_;  // reached only by this merger's own queries
};

}  // namespace qx::core::capture
