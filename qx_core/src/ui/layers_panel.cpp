/*
 * Shows the document's layers as a checkbox tree and carries a switch down to the layers below.
 * Everything rests on walk_layers, which turns the last_child and previous_sibling links into a
 * depth-first sequence; layer_tree_walk adds propagation and closed subtrees to it, and
 * layers_panel_ui supplies the drawing of a row. The caller's scratch vector is the walk's stack,
 * so a callback must not touch it or start another walk with it. Changes are gathered during a
 * walk and reported through mark_layers_changed once it is over.
 */
#include "ui/layers_panel.hpp"

#include "qx_gui/kit/widget.hpp"
#include "ui/panel_heading.hpp"
#include "ui/tree_rows.hpp"

#include <algorithm>
#include <optional>
#include <utility>

namespace qx::core::ui {

namespace kit = gui::kit;

void walk_layers(std::span<const document::LayerEntry> layers, std::vector<std::uint64_t>& scratch,
                 const std::function<void(std::uint64_t, std::uint64_t, bool)>& visit) {
    const std::uint64_t count = layers.size();
    // Entry 0 is read as the root below, so an empty list has to leave here.
    if (count == 0) return;
    // A layer costs one step when pushed and one when popped. In a sound tree of 5 entries the 4
    // below the root take 8 steps, under the limit of 10.
    const std::uint64_t max_steps = 2 * count;
    std::uint64_t steps = 0;
    scratch.clear();
    // The stack holds (index, depth) pairs; a parent's children go on it highest index first, so
    // siblings come off in ascending index.
    auto push_children = [&](std::uint64_t parent, std::uint64_t depth) {
        const std::size_t from = scratch.size();
        // An index of count or more ends the sibling chain, which also keeps a stray link from
        // reading outside the span.
        for (std::uint64_t child = layers[parent].last_child; child < count && steps < max_steps;
             child = layers[child].previous_sibling) {
            scratch.push_back(child);
            scratch.push_back(depth);
            ++steps;
        }
        bool descending = true;
        // Following previous_sibling normally yields falling indices already, so the sort and its
        // allocation are needed only when the links are out of order.
        for (std::size_t i = from + 2; i < scratch.size(); i += 2) descending = descending && scratch[i - 2] > scratch[i];
        if (descending) return;
        std::vector<std::pair<std::uint64_t, std::uint64_t>> pairs;
        for (std::size_t i = from; i < scratch.size(); i += 2) pairs.emplace_back(scratch[i], scratch[i + 1]);
        std::ranges::sort(pairs, std::greater<>{});
        // Only the indices are written back; the depth is the same for all children of this push.
        for (std::size_t k = 0; k < pairs.size(); ++k) scratch[from + 2 * k] = pairs[k].first;
    };
    push_children(0, 0);
    while (!scratch.empty() && steps < max_steps) {
        // Popped in the reverse of the push order: depth first, then index.
        const std::uint64_t depth = scratch.back();
        scratch.pop_back();
        const std::uint64_t index = scratch.back();
        scratch.pop_back();
        ++steps;
        visit(index, depth, layers[index].last_child < count);
        // Runs after visit, so the children land on top of the stack and come before the remaining
        // siblings.
        push_children(index, depth + 1);
    }
}

void mark_layers_changed(document::Document& doc) {
    doc.selection_dirty = true;
    doc.highlight_meshes_dirty = true;
    doc.draw_lists_dirty = true;
    doc.highlight_rends_dirty = true;
}

void set_all_layers_visible(bool visible, document::Document& doc, std::vector<std::uint64_t>& scratch) {
    bool changed = false;
    walk_layers(doc.layers, scratch, [&](std::uint64_t index, std::uint64_t, bool) {
        document::LayerEntry& entry = doc.layers[index];
        // Compared before the assignment; afterwards the old value is gone.
        changed = changed || entry.visible != visible;
        entry.visible = visible;
    });
    if (changed) mark_layers_changed(doc);
}

bool layer_tree_walk(document::Document& doc, std::vector<std::uint64_t>& scratch,
                     const std::function<bool(std::uint64_t, std::uint64_t, bool)>& row) {
    std::optional<std::uint64_t> propagate_depth;
    bool propagate_value = true;
    std::optional<std::uint64_t> collapsed_depth;
    bool changed = false;
    walk_layers(doc.layers, scratch, [&](std::uint64_t index, std::uint64_t depth, bool has_children) {
        document::LayerEntry& entry = doc.layers[index];
        // Comes before the collapsed test, so hidden descendants are switched too. With a layer
        // switched at depth 1, the following entries at depth 2 or more take its value; the next
        // one at depth 1 or less ends the run.
        if (propagate_depth && depth > *propagate_depth) {
            changed = changed || entry.visible != propagate_value;
            entry.visible = propagate_value;
        } else {
            propagate_depth.reset();
        }
        if (collapsed_depth && depth > *collapsed_depth) return;
        if (row(index, depth, has_children)) {
            propagate_depth = depth;
            propagate_value = entry.visible;
            changed = true;
        }
        // Read after the row, so a node opened or closed this frame matches its drawn area.
        if (!entry.expanded) {
            collapsed_depth = depth;
        } else {
            collapsed_depth.reset();
        }
    });
    return changed;
}

namespace {

// A checkbox whose caption is the layer's name, drawn verbatim; the id is the layer's index.
bool layer_label(std::uint64_t index, document::LayerEntry& entry) {
    ImGui::PushID(static_cast<int>(index));
    // PushID takes an int, so the upper half of the 64-bit index is pushed separately to keep the
    // ids distinct.
    ImGui::PushID(static_cast<int>(index >> 32));
    const bool changed = ImGui::Checkbox("##visible", &entry.visible);
    ImGui::PopID();
    ImGui::PopID();
    ImGui::SameLine();
    kit::label(entry.name.text);
    return changed;
}

}  // namespace

void layers_panel_ui(bool& open, document::Document& doc, std::vector<std::uint64_t>& scratch) {
    panel_heading("Layers", open);
    panel_separator();
    if (kit::button("Show All", kit::WidgetId::named("show_all_layers")).clicked) set_all_layers_visible(true, doc, scratch);
    ImGui::SameLine();
    if (kit::button("Hide All", kit::WidgetId::named("hide_all_layers")).clicked) set_all_layers_visible(false, doc, scratch);
    panel_separator();
    if (ImGui::BeginChild("##layers_scroll", ImVec2(0.0F, 0.0F), ImGuiChildFlags_None,
                          ImGuiWindowFlags_HorizontalScrollbar)) {
        TreeAreaStack areas;
        std::uint64_t rows = 0;
        const bool changed = layer_tree_walk(doc, scratch, [&](std::uint64_t index, std::uint64_t depth, bool has_children) {
            document::LayerEntry& entry = doc.layers[index];
            // Closes the areas left open by deeper rows before a row at this depth is drawn.
            areas.close_tree_areas(depth);
            bool switched = false;
            const auto label = [&] { switched = layer_label(index, entry); };
            if (has_children) {
                tree_header_row(rows, entry.expanded, label);
                if (entry.expanded) areas.open_tree_area(rows);
            } else {
                tree_leaf_row(label);
            }
            ++rows;
            return switched;
        });
        areas.close_tree_areas(0);
        if (changed) mark_layers_changed(doc);
    }
    // ImGui requires EndChild whatever BeginChild returned, hence its place outside the if.
    ImGui::EndChild();
}

}  // namespace qx::core::ui
