/*
 * Keeps per-segment counts in an implicit binary tree whose inner nodes hold the sums of their two
 * subtrees. An update climbs from a leaf to the root, rewriting one sum per level; a prefix sum
 * climbs the same path, and finding an item descends from the root. The neighbour searches climb
 * first and then descend. Length 1 is handled apart, and the checks come before the leaf
 * arithmetic, which takes remainders by the length.
 */
#include "utils/segments_tree.hpp"

#include "qx_base/panic.hpp"

#include <bit>

namespace qx::core::utils {

SegmentsTree::SegmentsTree(std::size_t len)
    : nodes_(len), len_(len), power_(std::bit_ceil(len == 0 ? std::size_t{1} : len)) {}

void SegmentsTree::check_segment(std::size_t segment) const {
    QX_ASSERT(segment < len_, "segment_index {} out of range for a SegmentsTree of length {}",
              segment, len_);
}

void SegmentsTree::check_nonempty() const {
    QX_ASSERT(total() != 0, "the `SegmentsTree` was empty");
}

// power_ >= len_ keeps the subtraction from wrapping. With len_ 5 and power_ 8, segments 0 to 4
// land on leaves 8, 9, 5, 6, 7, which is their order from left to right.
std::size_t SegmentsTree::leaf_of(std::size_t segment) const {
    return len_ + (segment + power_ - len_) % len_;
}

// The inverse of leaf_of; power_ < 2 * len_ keeps it from wrapping. With len_ 5, leaf 5 gives (5 +
// 10 - 8) % 5 = 2.
std::size_t SegmentsTree::segment_of(std::size_t leaf) const {
    return (leaf + 2 * len_ - power_) % len_;
}

void SegmentsTree::set(std::size_t segment, std::uint64_t count) {
    check_segment(segment);
    if (len_ == 1) {
        nodes_[0].left = count;
        return;
    }
    std::size_t position = leaf_of(segment);
    std::uint64_t sum = count;
    // Stops after node 1, so node 0 stays zero when len_ > 1; prefix relies on that.
    while (position > 1) {
        Node& parent = nodes_[position / 2];
        (position % 2 == 0 ? parent.left : parent.right) = sum;
        position /= 2;
        sum = parent.left + parent.right;
    }
}

std::uint64_t SegmentsTree::total() const {
    switch (len_) {
        case 0: return 0;
        case 1: return nodes_[0].left + nodes_[0].right;
        default: return nodes_[1].left + nodes_[1].right;
    }
}

std::uint64_t SegmentsTree::prefix(std::size_t segment) const {
    check_segment(segment);
    if (len_ == 1) {
        return 0;
    }
    // Every ancestor reached from a right child adds its left subtree.
    std::size_t position = leaf_of(segment);
    std::uint64_t sum = 0;
    do {
        // Drops the trailing left-child steps and one right-child step in a single shift. With
        // len_ 5, segment 3 is leaf 6 (binary 110), which shifts to node 1 and adds segments 0 to
        // 2. A leaf on the left edge shifts to 0 and adds node 0's zero.
        position >>= std::countr_zero(position) + 1;
        sum += nodes_[position].left;
    } while (position > 1);
    return sum;
}

SegmentItem SegmentsTree::find(std::uint64_t item) const {
    const std::uint64_t items = total();
    QX_ASSERT(item < items, "item_index {} out of range for {} total items", item, items);
    if (len_ == 1) {
        return {0, item};
    }
    std::size_t position = 1;
    while (position < len_) {
        const Node& node = nodes_[position];
        // `item` stays below the count of the subtree entered, so an empty segment is never
        // chosen. Counts {2, 0, 3} put item 2 in segment 2 at offset 0.
        if (item >= node.left) {
            item -= node.left;
            position = 2 * position + 1;
        } else {
            position = 2 * position;
        }
    }
    return {segment_of(position), item};
}

std::size_t SegmentsTree::next_nonempty(std::size_t segment) const {
    check_nonempty();
    check_segment(segment);
    if (len_ == 1) {
        return 0;
    }
    // Up: past the levels where the position is a right child, then to the parent of a left
    // child whose right sibling holds items. Passing the root wraps round to the first segment.
    std::size_t position = leaf_of(segment);
    std::size_t start = 1;
    while (true) {
        // A position on the right edge, such as 7 (binary 111), becomes 0 and leaves `start` at
        // the root.
        position >>= std::countr_one(position);
        if (position <= 1) {
            break;
        }
        if (nodes_[position / 2].right != 0) {
            start = position + 1;
            break;
        }
        position /= 2;
    }
    // Down: the leftmost non-empty leaf.
    position = start;
    while (position < len_) {
        position = nodes_[position].left != 0 ? 2 * position : 2 * position + 1;
    }
    return segment_of(position);
}

std::size_t SegmentsTree::prev_nonempty(std::size_t segment) const {
    check_nonempty();
    check_segment(segment);
    if (len_ == 1) {
        return 0;
    }
    std::size_t position = leaf_of(segment);
    std::size_t start = 1;
    while (true) {
        // The mirror of next_nonempty: left-child steps are dropped, and a left-edge position such
        // as 8 becomes 1, so the search starts again from the root and takes the rightmost
        // non-empty leaf.
        position >>= std::countr_zero(position);
        if (position <= 1) {
            break;
        }
        if (nodes_[position / 2].left != 0) {
            start = position - 1;
            break;
        }
        position /= 2;
    }
    position = start;
    while (position < len_) {
        position = nodes_[position].right != 0 ? 2 * position + 1 : 2 * position;
    }
    return segment_of(position);
}

}  // namespace qx::core::utils
