#pragma once
// SegmentsTree: a count of items for each of a fixed number of segments, with prefix sums, the
// segment that holds an item and the next or previous non-empty segment, each in O(log len).
//
// The annotation list keeps two, one segment per page: annotations per page and list rows per
// page. Misuse (an index out of range, asking an empty tree for a non-empty segment) panics.
//
// Layout: a complete binary tree stored by position. Node k (1 <= k < len) has children 2k and
// 2k+1; positions len .. 2len-1 are the leaves, one per segment, and have no storage: a leaf's
// count is its parent's `left` (even position) or `right` (odd position) slot. Segment s lives
// at leaf len + ((s + P - len) mod len), P the smallest power of two >= len; this rotation puts
// the segments in order from the leftmost leaf to the rightmost. With len == 1 the one count is
// node 0's `left`. A tree of length 0 holds nothing: its total is 0 and every indexed call panics.

#include <cstddef>
#include <cstdint>
#include <vector>

namespace qx::core::utils {

// An item's place: its segment and its offset within that segment.
struct SegmentItem {
    std::size_t segment = 0;
    std::uint64_t offset = 0;

    friend bool operator==(const SegmentItem&, const SegmentItem&) = default;
};

class SegmentsTree {
public:
    // `len` segments, every count zero.
    explicit SegmentsTree(std::size_t len = 0);

    std::size_t len() const { return len_; }

    // Sets the count of `segment` (< len).
    void set(std::size_t segment, std::uint64_t count);
    // The sum of all counts.
    std::uint64_t total() const;
    // The number of items in the segments before `segment` (< len).
    std::uint64_t prefix(std::size_t segment) const;
    // The segment holding item `item` (< total) and the item's offset in it.
    SegmentItem find(std::uint64_t item) const;
    // The first non-empty segment after `segment`, wrapping round to the first non-empty one
    // (possibly `segment` itself). Panics when the total is zero.
    std::size_t next_nonempty(std::size_t segment) const;
    // The last non-empty segment before `segment`, wrapping round to the last non-empty one.
    std::size_t prev_nonempty(std::size_t segment) const;

private:
    struct Node {
        std::uint64_t left = 0;
        std::uint64_t right = 0;
    };

    void check_segment(std::size_t segment) const;
    void check_nonempty() const;
    std::size_t leaf_of(std::size_t segment) const;
    std::size_t segment_of(std::size_t leaf) const;

    std::vector<Node> nodes_;
    std::size_t len_ = 0;
    std::size_t power_ = 1;  // the smallest power of two >= len
};

}  // namespace qx::core::utils
