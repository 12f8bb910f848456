/*
 * Builds and grows an R-tree over boxes, either packed bottom-up from a full list or extended one
 * leaf at a time. Nodes live in one array and refer to each other by index, and a parent keeps its
 * own copy of each child's envelope, which must be refreshed when the child changes. Leaves are
 * known by number alone, in the order they were given. Both ways of building keep the leaves at
 * the same depth, which the descent in insert and the child choice rely on.
 */
#include "capture/layered_rtree.hpp"

#include "qx_base/panic.hpp"

#include <cmath>
#include <numeric>

namespace qx::core::capture {
namespace {

// Sort keys that stay a strict weak order when coordinates are NaN (those sort last).
float ordered(float value) { return std::isnan(value) ? std::numeric_limits<float>::infinity() : value; }
// Halving before adding keeps large coordinates finite: 3e38 and 3.2e38 would sum to infinity as
// floats, while their halves give 3.1e38. A box from minus to plus infinity yields NaN here, which
// ordered turns into a key that sorts last.
float center_x(const Box& box) { return ordered(box.min_x * 0.5f + box.max_x * 0.5f); }
float center_y(const Box& box) { return ordered(box.min_y * 0.5f + box.max_y * 0.5f); }

// Clamping each side stops an inverted box from looking large: sides of -2 and -3 would otherwise
// multiply to 6.
double area(const Box& box) {
    return std::max(0.0, double{box.max_x} - box.min_x) * std::max(0.0, double{box.max_y} - box.min_y);
}
// Half the perimeter, which is enough because margins are only compared with one another.
double margin(const Box& box) { return (double{box.max_x} - box.min_x) + (double{box.max_y} - box.min_y); }
// Boxes that merely share an edge have a width or height of 0 and so an overlap of 0.
double overlap_area(const Box& a, const Box& b) {
    const double w = std::min(double{a.max_x}, double{b.max_x}) - std::max(double{a.min_x}, double{b.min_x});
    const double h = std::min(double{a.max_y}, double{b.max_y}) - std::max(double{a.min_y}, double{b.min_y});
    return w > 0 && h > 0 ? w * h : 0.0;
}

// The child is a leaf number on the bottom level and an index into nodes_ on the levels above.
struct Slot {
    Envelope envelope;
    std::uint32_t child;
};

// Sort-tile-recursive packing of one level: groups of at most MAX_CHILDREN, tiled in x then y.
std::vector<std::vector<Slot>> pack_level(std::vector<Slot> slots) {
    // If MAX_CHILDREN were 6, 50 slots would need 9 groups, so 3 slices of up to 18 slots. A slice
    // is a whole number of full groups, so just the last group of the last slice can be short and
    // the total stays at 9.
    constexpr std::size_t fan_out = RTreeIndex::MAX_CHILDREN;
    const std::size_t groups = (slots.size() + fan_out - 1) / fan_out;
    const auto slices = static_cast<std::size_t>(std::ceil(std::sqrt(static_cast<double>(groups))));
    const std::size_t slice_size = slices * fan_out;
    std::sort(slots.begin(), slots.end(),
              [](const Slot& a, const Slot& b) { return center_x(a.envelope.box) < center_x(b.envelope.box); });
    std::vector<std::vector<Slot>> packed;
    packed.reserve(groups);
    for (std::size_t start = 0; start < slots.size(); start += slice_size) {
        const auto end = slots.begin() + static_cast<std::ptrdiff_t>(std::min(slots.size(), start + slice_size));
        const auto begin = slots.begin() + static_cast<std::ptrdiff_t>(start);
        std::sort(begin, end, [](const Slot& a, const Slot& b) {
            return center_y(a.envelope.box) < center_y(b.envelope.box);
        });
        // The step is capped at what is left, so the iterator lands on the end of the slice and
        // does not pass it.
        for (auto group = begin; group < end; group += std::min<std::ptrdiff_t>(fan_out, end - group)) {
            packed.emplace_back(group, group + std::min<std::ptrdiff_t>(fan_out, end - group));
        }
    }
    return packed;
}

}  // namespace

void RTreeIndex::clear() {
    leaf_count_ = 0;
    nodes_.clear();
    root_ = NO_NODE;
}

// Replaces whatever the tree held. Leaf i of the list gets number i, and a later insert goes on
// counting from there. An empty list leaves root_ at NO_NODE, which insert treats as an empty
// tree.
void RTreeIndex::bulk_load(std::span<const Envelope> leaves) {
    clear();
    if (leaves.empty()) {
        return;
    }
    QX_ASSERT(leaves.size() < NO_NODE, "an R-tree holds fewer than 2^32 - 1 leaves, not {}", leaves.size());
    leaf_count_ = leaves.size();
    std::vector<Slot> level;
    level.reserve(leaves.size());
    for (std::uint32_t i = 0; i < leaves.size(); ++i) {
        level.push_back({leaves[i], i});
    }
    bool holds_leaves = true;
    // The body runs at least once, so even a single leaf gets a node above it to serve as root.
    // With a fan-out of 6, 50 leaves become 9 nodes, then 2, then 1.
    do {
        std::vector<Slot> parents;
        for (const std::vector<Slot>& group : pack_level(std::move(level))) {
            Node node;
            node.holds_leaves = holds_leaves;
            for (const Slot& slot : group) {
                node.envelope = node.envelope.merged(slot.envelope);
                node.child_envelopes[node.count] = slot.envelope;
                node.children[node.count++] = slot.child;
            }
            // nodes_.size() is the index the node receives from the push_back that follows, so
            // these two lines cannot be swapped.
            parents.push_back({node.envelope, static_cast<std::uint32_t>(nodes_.size())});
            nodes_.push_back(node);
        }
        level = std::move(parents);
        holds_leaves = false;
    } while (level.size() > 1);
    root_ = level.front().child;
}

// Works from the node's own copies of its children's envelopes, so a changed child must be copied
// in first, as insert does on its way up.
void RTreeIndex::recompute(std::uint32_t index) {
    Node& node = nodes_[index];
    Envelope envelope;
    for (std::uint32_t slot = 0; slot < node.count; ++slot) {
        envelope = envelope.merged(node.child_envelopes[slot]);
    }
    node.envelope = envelope;
}

// R*-tree subtree choice: least overlap enlargement above the leaves, else least area enlargement;
// ties go to the smaller area. A child that already covers the entry costs nothing either way.
std::uint32_t RTreeIndex::choose_child(std::uint32_t index, const Envelope& entry) const {
    // Valid only for a node whose children are nodes, since children[0] is used as a node index;
    // insert stops descending before that fails. The first child can speak for its siblings
    // because they are all on one level.
    const Node& node = nodes_[index];
    const bool children_hold_leaves = nodes_[node.children[0]].holds_leaves;
    const auto& boxes = node.child_envelopes;
    std::array<double, MAX_CHILDREN + 1> enlargements{};
    std::array<double, MAX_CHILDREN + 1> areas{};
    std::uint32_t best = 0;
    bool covered = false;
    for (std::uint32_t slot = 0; slot < node.count; ++slot) {
        const Box& box = boxes[slot].box;
        areas[slot] = area(box);
        enlargements[slot] = area(box.united(entry.box)) - areas[slot];
        // Among children that need no extra area the smallest wins: with areas 100 and 20, the one
        // with 20 is taken. This also skips the costlier sibling comparison below.
        if (enlargements[slot] <= 0 && (!covered || areas[slot] < areas[best])) {
            best = slot;
            covered = true;
        }
    }
    if (covered) {
        return best;
    }
    double best_primary = std::numeric_limits<double>::infinity();
    for (std::uint32_t slot = 0; slot < node.count; ++slot) {
        double primary = enlargements[slot];
        if (children_hold_leaves) {
            const Box& box = boxes[slot].box;
            const Box grown = box.united(entry.box);
            primary = 0;
            for (std::uint32_t other = 0; other < node.count; ++other) {
                const Box& sibling = boxes[other].box;
                // A sibling the grown box does not reach cannot overlap the smaller original box
                // either, so it adds nothing. Example: growing (0,0)-(2,2) to (0,0)-(4,2) beside a
                // sibling (3,0)-(5,2) raises the overlap from 0 to 2.
                if (other != slot && grown.overlaps_strictly(sibling)) {
                    primary += overlap_area(grown, sibling) - overlap_area(box, sibling);
                }
            }
        }
        // Slot 0 is accepted whatever its cost, so best and best_primary describe the same child
        // from the start.
        if (slot == 0 || primary < best_primary ||
            (primary == best_primary &&
             (enlargements[slot] < enlargements[best] ||
              (enlargements[slot] == enlargements[best] && areas[slot] < areas[best])))) {
            best = slot;
            best_primary = primary;
        }
    }
    return best;
}

// R*-tree split of a node holding MAX_CHILDREN + 1 children: the axis with the least margin sum,
// then the distribution with the least overlap, then the least area. Returns the new sibling.
std::uint32_t RTreeIndex::split(std::uint32_t index) {
    // A copy, because the node's place is overwritten below and push_back may move the whole
    // array.
    const Node original = nodes_[index];
    std::vector<Slot> slots(original.count);
    for (std::uint32_t slot = 0; slot < original.count; ++slot) {
        slots[slot] = {original.child_envelopes[slot], original.children[slot]};
    }
    const std::uint32_t count = original.count;
    const auto group_envelope = [&](const std::vector<Slot>& sorted, std::uint32_t begin, std::uint32_t end) {
        Envelope envelope;
        for (std::uint32_t i = begin; i < end; ++i) {
            envelope = envelope.merged(sorted[i].envelope);
        }
        return envelope;
    };
    // Keys go through ordered because std::sort needs a strict weak order, which raw NaN
    // coordinates would break.
    const auto sorted_by = [&](bool along_x, bool by_max) {
        std::vector<Slot> sorted = slots;
        std::sort(sorted.begin(), sorted.end(), [&](const Slot& a, const Slot& b) {
            const Box& p = a.envelope.box;
            const Box& q = b.envelope.box;
            const float pa = ordered(along_x ? (by_max ? p.max_x : p.min_x) : (by_max ? p.max_y : p.min_y));
            const float qa = ordered(along_x ? (by_max ? q.max_x : q.min_x) : (by_max ? q.max_y : q.min_y));
            return pa < qa;
        });
        return sorted;
    };

    bool best_axis_x = true;
    double best_margin = std::numeric_limits<double>::infinity();
    for (const bool along_x : {true, false}) {
        double margin_sum = 0;
        for (const bool by_max : {false, true}) {
            const std::vector<Slot> sorted = sorted_by(along_x, by_max);
            // The limits leave at least MIN_CHILDREN on both sides. With 7 children and a minimum
            // of 3, the cuts tried are 3 + 4 and 4 + 3.
            for (std::uint32_t k = MIN_CHILDREN; k <= count - MIN_CHILDREN; ++k) {
                margin_sum += margin(group_envelope(sorted, 0, k).box) + margin(group_envelope(sorted, k, count).box);
            }
        }
        // On a tie the x axis stays, as it is tried first.
        if (margin_sum < best_margin) {
            best_margin = margin_sum;
            best_axis_x = along_x;
        }
    }

    std::vector<Slot> best_sorted;
    std::uint32_t best_k = MIN_CHILDREN;
    double best_overlap = std::numeric_limits<double>::infinity();
    double best_area = std::numeric_limits<double>::infinity();
    for (const bool by_max : {false, true}) {
        std::vector<Slot> sorted = sorted_by(best_axis_x, by_max);
        for (std::uint32_t k = MIN_CHILDREN; k <= count - MIN_CHILDREN; ++k) {
            const Box first = group_envelope(sorted, 0, k).box;
            const Box second = group_envelope(sorted, k, count).box;
            const double overlap = overlap_area(first, second);
            const double total = area(first) + area(second);
            // The first candidate is taken without comparison, so best_sorted is filled even when
            // the areas are infinite or NaN; the loop below indexes it.
            if (best_sorted.empty() || overlap < best_overlap || (overlap == best_overlap && total < best_area)) {
                best_overlap = overlap;
                best_area = total;
                best_k = k;
                best_sorted = sorted;
            }
        }
    }

    Node first;
    Node second;
    first.holds_leaves = second.holds_leaves = original.holds_leaves;
    for (std::uint32_t i = 0; i < count; ++i) {
        Node& target = i < best_k ? first : second;
        target.child_envelopes[target.count] = best_sorted[i].envelope;
        target.children[target.count++] = best_sorted[i].child;
        target.envelope = target.envelope.merged(best_sorted[i].envelope);
    }
    // The first half keeps the old index, so the parent's link still holds, but the parent's
    // envelope copy is now out of date. The second half is not linked to anything yet: the caller
    // must attach the returned index to the parent or to a new root.
    nodes_[index] = first;
    nodes_.push_back(second);
    return static_cast<std::uint32_t>(nodes_.size() - 1);
}

void RTreeIndex::insert(const Envelope& leaf) {
    QX_ASSERT(leaf_count_ + 1 < NO_NODE, "an R-tree holds fewer than 2^32 - 1 leaves");
    const auto leaf_index = static_cast<std::uint32_t>(leaf_count_++);
    // Adds the child without updating node.envelope or checking the count. A node may briefly hold
    // MAX_CHILDREN + 1 children; a split or recompute has to follow.
    const auto append = [](Node& node, std::uint32_t child, const Envelope& envelope) {
        node.child_envelopes[node.count] = envelope;
        node.children[node.count++] = child;
    };
    if (root_ == NO_NODE) {
        Node node;
        append(node, leaf_index, leaf);
        node.envelope = leaf;
        nodes_.push_back(node);
        root_ = static_cast<std::uint32_t>(nodes_.size() - 1);
        return;
    }
    // Nodes have no link to their parent, so the path from the root down is recorded for the way
    // back up.
    path_.assign(1, root_);
    while (!nodes_[path_.back()].holds_leaves) {
        const Node& node = nodes_[path_.back()];
        path_.push_back(node.children[choose_child(path_.back(), leaf)]);
    }
    // Add the leaf at the bottom, then walk up: refresh the copy of the child we came from, add
    // the sibling a split below produced, and split again while a node overflows.
    append(nodes_[path_.back()], leaf_index, leaf);
    // Holds a sibling made by a split until the next level up has taken it in.
    std::uint32_t new_child = NO_NODE;
    // The walk goes on to the root even when nothing splits, because the new leaf can enlarge the
    // envelope of every node on the path.
    for (std::size_t depth = path_.size(); depth-- > 0;) {
        const std::uint32_t index = path_[depth];
        if (depth + 1 < path_.size()) {
            const std::uint32_t below = path_[depth + 1];
            Node& node = nodes_[index];
            const auto slot = static_cast<std::uint32_t>(
                std::find(node.children.begin(), node.children.begin() + node.count, below) - node.children.begin());
            QX_ASSERT(slot < node.count, "R-tree node {} lost its child {}", index, below);
            // The child may have grown by the new leaf or lost children in a split, so the copy is
            // replaced in both cases, before recompute or split reads it.
            node.child_envelopes[slot] = nodes_[below].envelope;
            if (new_child != NO_NODE) {
                append(node, new_child, nodes_[new_child].envelope);
                new_child = NO_NODE;
            }
        }
        // split sets the envelopes of both halves itself, so recompute is needed just for nodes
        // that did not overflow.
        if (nodes_[index].count > MAX_CHILDREN) {
            new_child = split(index);
        } else {
            recompute(index);
        }
    }
    // The old root was split, and this is where the tree gains a level. The old root's index now
    // names the first half, so both halves go under a new root and the leaves remain at equal
    // depth.
    if (new_child != NO_NODE) {
        Node root;
        root.holds_leaves = false;
        append(root, root_, nodes_[root_].envelope);
        append(root, new_child, nodes_[new_child].envelope);
        nodes_.push_back(root);
        root_ = static_cast<std::uint32_t>(nodes_.size() - 1);
        recompute(root_);
    }
}

}  // namespace qx::core::capture
