#pragma once
// The layers side panel: the Document's optional-content layers as a tree of checkboxes.
// Switching a layer switches every layer below it the same way, drawn or not.
//
// The layers are visited depth first, siblings in ascending index, with an explicit stack in the
// panel's scratch; a visit stops after 2 × (number of entries) steps whatever the links say, so a
// corrupt or cyclic link list cannot hang the frame.

#include "document/document.hpp"

#include <cstdint>
#include <functional>
#include <span>
#include <vector>

namespace qx::core::ui {

// `visit(index, depth, has_children)` for every layer below the root (depth 0 at top level),
// in display order.
void walk_layers(std::span<const document::LayerEntry> layers, std::vector<std::uint64_t>& scratch,
                 const std::function<void(std::uint64_t, std::uint64_t, bool)>& visit);

// Sets every layer's visible flag to `visible`; raises the Document's layer-change flags when
// anything changed.
void set_all_layers_visible(bool visible, document::Document& doc, std::vector<std::uint64_t>& scratch);

// The tree's walk over the layers: propagation of a switched layer to its descendants, closed
// subtrees left undrawn; `row(index, depth, has_children)` draws one layer and reports whether
// its visible flag was switched. Returns whether any flag changed.
bool layer_tree_walk(document::Document& doc, std::vector<std::uint64_t>& scratch,
                     const std::function<bool(std::uint64_t, std::uint64_t, bool)>& row);

// The Document flags a layer switch raises.
void mark_layers_changed(document::Document& doc);

// The panel's body: heading, Show All / Hide All and the tree.
void layers_panel_ui(bool& open, document::Document& doc, std::vector<std::uint64_t>& scratch);

}  // namespace qx::core::ui
