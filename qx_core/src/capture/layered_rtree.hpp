#pragma once
// LayeredRTree<T>: an R-tree whose leaves carry a layer besides their box (a greater layer is drawn
// later, on top), and whose every node knows the greatest layer beneath it. Queries are best-first
// by layer and stop at the first leaf the caller accepts, which is therefore the accepted hit with
// the greatest layer. Leaves of equal layer may come out in any order.
//
// Sections:
//   Box, Envelope           strict hit tests; an empty tree's envelope never hits
//   LayeredRTreeScratch     the reusable query heap, left empty by every query
//   RTreeIndex              the node structure: STR bulk load, R*-tree insertion (not a template)
//   LayeredRTree<T>         leaves with values; query_point, query_box

#include <algorithm>
#include <array>
#include <cstdint>
#include <limits>
#include <span>
#include <utility>
#include <vector>

namespace qx::core::capture {

struct Box {
    float min_x;
    float min_y;
    float max_x;
    float max_y;

    // The box of two corners given in any order.
    static Box from_corners(float x0, float y0, float x1, float y1) {
        return {std::min(x0, x1), std::min(y0, y1), std::max(x0, x1), std::max(y0, y1)};
    }
    // The inverted box of nothing: it hits nothing and is the identity of `united`.
    static constexpr Box empty() {
        constexpr float max = std::numeric_limits<float>::max();
        return {max, max, -max, -max};
    }

    bool contains_strictly(float x, float y) const {
        return min_x < x && x < max_x && min_y < y && y < max_y;
    }
    // Each box's minimum below the other's maximum on both axes: shared edges do not overlap.
    bool overlaps_strictly(const Box& other) const {
        return min_x < other.max_x && other.min_x < max_x && min_y < other.max_y && other.min_y < max_y;
    }
    Box united(const Box& other) const {
        return {std::min(min_x, other.min_x), std::min(min_y, other.min_y), std::max(max_x, other.max_x),
                std::max(max_y, other.max_y)};
    }
    bool operator==(const Box&) const = default;
};

// A box and the greatest layer within it.
struct Envelope {
    Box box = Box::empty();
    std::uint64_t layer = 0;

    Envelope merged(const Envelope& other) const {
        return {box.united(other.box), std::max(layer, other.layer)};
    }
};

// Query scratch: an array max-heap of node references by layer, kept beside a tree and reused.
// A tree shared between threads keeps it behind a lock; a tree owned by one task keeps it plainly.
class LayeredRTreeScratch {
public:
    struct Entry {
        std::uint64_t layer;
        std::uint32_t index;
        bool is_leaf;  // index names a leaf, else a node
    };
    bool empty() const { return heap_.empty(); }

private:
    template <class>
    friend class LayeredRTree;
    std::vector<Entry> heap_;
};

// The tree structure over leaf envelopes 0 .. n-1. Every node's envelope is the merge of its
// children's, so it carries the greatest layer below it.
class RTreeIndex {
public:
    static constexpr std::uint32_t MAX_CHILDREN = 16;
    static constexpr std::uint32_t MIN_CHILDREN = 6;
    static constexpr std::uint32_t NO_NODE = std::numeric_limits<std::uint32_t>::max();

    struct Node {
        Envelope envelope;
        bool holds_leaves = true;  // children are leaf indices, else node indices
        std::uint32_t count = 0;
        std::array<std::uint32_t, MAX_CHILDREN + 1> children{};  // one spare slot before a split
        std::array<Envelope, MAX_CHILDREN + 1> child_envelopes{};  // kept inline: a visit reads one node
    };

    // Replaces the whole structure by a sort-tile-recursive packing of `leaves`.
    void bulk_load(std::span<const Envelope> leaves);
    // Adds leaf number size() with R*-tree subtree choice and split.
    void insert(const Envelope& leaf);
    void clear();

    std::size_t size() const { return leaf_count_; }
    Envelope root_envelope() const { return root_ == NO_NODE ? Envelope{} : nodes_[root_].envelope; }
    std::uint32_t root() const { return root_; }
    const Node& node(std::uint32_t index) const { return nodes_[index]; }

private:
    void recompute(std::uint32_t node);
    std::uint32_t choose_child(std::uint32_t node, const Envelope& entry) const;
    std::uint32_t split(std::uint32_t node);

    std::size_t leaf_count_ = 0;
    std::vector<Node> nodes_;
    std::uint32_t root_ = NO_NODE;
    std::vector<std::uint32_t> path_;  // insertion scratch: root to leaf-holding node
};

template <class T>
class LayeredRTree {
public:
    struct Leaf {
        Box box;
        std::uint64_t layer;
        T value;
    };

    LayeredRTree() = default;
    // Bulk loads `leaves`.
    explicit LayeredRTree(std::vector<Leaf> leaves) : leaves_(std::move(leaves)) {
        std::vector<Envelope> envelopes;
        envelopes.reserve(leaves_.size());
        for (const Leaf& leaf : leaves_) {
            envelopes.push_back({leaf.box, leaf.layer});
        }
        index_.bulk_load(envelopes);
    }

    void insert(const Box& box, std::uint64_t layer, T value) {
        index_.insert({box, layer});
        leaves_.push_back({box, layer, std::move(value)});
    }
    void clear() {
        index_.clear();
        leaves_.clear();
    }

    std::size_t size() const { return leaves_.size(); }
    const std::vector<Leaf>& leaves() const { return leaves_; }
    // The root's envelope: the union of every box and the greatest layer (Box::empty(), 0 when empty).
    Envelope envelope() const { return index_.root_envelope(); }

    // The accepted leaf with the greatest layer whose box strictly contains (x, y), or null.
    template <class Accept>
    const Leaf* query_point(float x, float y, LayeredRTreeScratch& scratch, Accept&& accept) const {
        return best_first([x, y](const Box& box) { return box.contains_strictly(x, y); }, scratch, accept);
    }

    // The accepted leaf with the greatest layer whose box strictly overlaps `box`, or null.
    template <class Accept>
    const Leaf* query_box(const Box& box, LayeredRTreeScratch& scratch, Accept&& accept) const {
        return best_first([&box](const Box& other) { return other.overlaps_strictly(box); }, scratch, accept);
    }

private:
    template <class Hits, class Accept>
    const Leaf* best_first(Hits hits, LayeredRTreeScratch& scratch, Accept& accept) const {
        const std::uint32_t root = index_.root();
        if (root == RTreeIndex::NO_NODE || !hits(index_.node(root).envelope.box)) {
            return nullptr;
        }
        auto& heap = scratch.heap_;
        struct EmptyOnExit {  // also when `accept` unwinds
            std::vector<LayeredRTreeScratch::Entry>& heap;
            ~EmptyOnExit() { heap.clear(); }
        } empty_on_exit{heap};
        const auto by_layer = [](const LayeredRTreeScratch::Entry& a, const LayeredRTreeScratch::Entry& b) {
            return a.layer < b.layer;
        };
        const auto push_children = [&](std::uint32_t node_index) {
            const RTreeIndex::Node& node = index_.node(node_index);
            for (std::uint32_t slot = 0; slot < node.count; ++slot) {
                const Envelope& envelope = node.child_envelopes[slot];
                if (hits(envelope.box)) {
                    heap.push_back({envelope.layer, node.children[slot], node.holds_leaves});
                    std::push_heap(heap.begin(), heap.end(), by_layer);
                }
            }
        };
        push_children(root);
        const Leaf* found = nullptr;
        while (!heap.empty()) {
            std::pop_heap(heap.begin(), heap.end(), by_layer);
            const LayeredRTreeScratch::Entry entry = heap.back();
            heap.pop_back();
            if (!entry.is_leaf) {
                push_children(entry.index);
            } else if (accept(leaves_[entry.index])) {
                found = &leaves_[entry.index];
                break;
            }
        }
        return found;
    }

    RTreeIndex index_;
    std::vector<Leaf> leaves_;
};

}  // namespace qx::core::capture
