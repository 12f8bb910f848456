#pragma once
// The rows of the layer and outline trees. A node's open state is a byte of the tree's own data,
// flipped in place by the node's triangle, so large trees are walked as flat lists.
//
// A walk draws each node at its depth d: `close_tree_areas(d)`, then a header row (a node with
// children) or a leaf row, and for an open node with children `open_tree_area` before its first
// child. After the last node, `close_tree_areas(0)`.

#include "qx_gui/kit/widget.hpp"

#include <cstddef>
#include <cstdint>
#include <functional>

namespace qx::core::ui {

// The triangle of an open (pointing down) or closed (pointing right) node; a click flips `open`.
gui::kit::Response collapse_toggle(std::uint64_t key, bool& open);

// A row of the toggle and the label `draw_label` draws.
void tree_header_row(std::uint64_t key, bool& open, const std::function<void()>& draw_label);
// A row of empty space as wide as the toggle, then the label, in line with the header rows' labels.
void tree_leaf_row(const std::function<void()>& draw_label);

// The indented areas of the open ancestors of the node being drawn.
class TreeAreaStack {
public:
    // An area for the children of the node keyed `key`, indented by the toggle's width.
    void open_tree_area(std::uint64_t key);
    // Closes every area deeper than `depth`.
    void close_tree_areas(std::size_t depth);
    [[nodiscard]] std::size_t depth() const { return depth_; }

private:
    std::size_t depth_ = 0;
};

// The width of the toggle (and of a leaf row's leading space), in toolkit units.
float tree_icon_width();

}  // namespace qx::core::ui
