/*
 * Draws the outline as a tree over a flat entry list, after handling a list that has not arrived
 * or is empty. The walk picks which entries get a row and hands each to the panel's callback,
 * which draws it and writes the toggle back into the entry. Walk and callback share that list, so
 * the flag must be stored before the callback returns.
 */
#include "ui/outline_panel.hpp"

#include "qx_gui/kit/text.hpp"
#include "qx_gui/kit/widget.hpp"
#include "ui/panel_heading.hpp"
#include "ui/tree_rows.hpp"

#include <algorithm>
#include <string>
#include <variant>

namespace qx::core::ui {

namespace kit = gui::kit;

void outline_tree_walk(std::span<const document::OutlineEntry> entries,
                       const std::function<void(std::uint64_t, bool)>& row) {
    const std::uint64_t count = entries.size();
    std::uint64_t i = 0;
    while (i < count) {
        const document::OutlineEntry& entry = entries[i];
        // `end` is the index after the entry's last descendant. With entry 1 ending at 4, entries
        // 2 and 3 lie below it and a closed entry 1 continues at 4; an end of 2 makes it a leaf.
        const std::uint64_t end = entry.end == document::OUTLINE_TO_END ? count : entry.end;
        const bool leaf = end == i + 1 || i + 1 == count;
        row(i, !leaf);
        // `entry` is a reference, so this sees a flag the row callback has just changed. The
        // maximum keeps an `end` at or before `i` from stalling the loop.
        i = leaf || outline_open(entry) ? i + 1 : std::max(end, i + 1);
    }
}

void activate_outline_target(const document::LinkTarget& target, utils::Action<FitLinkTarget>* fit,
                             bool disable_external_links,
                             const std::function<void(std::string, bool)>& open_external) {
    if (const auto* destination = std::get_if<document::PageDestination>(&target)) {
        // Without a `fit` action the click is dropped.
        if (fit != nullptr) fit->send(FitLinkTarget{destination->page, *destination});
    } else if (open_external) {
        open_external(std::get<std::string>(target), disable_external_links);
    }
}

namespace {

// The title drawn verbatim: a plain label without a target, else a button whose id is the index.
void outline_title(OutlinePanelContext& context, std::uint64_t index, const document::OutlineEntry& entry) {
    if (!entry.target) {
        kit::label(entry.title.text);
        return;
    }
    if (kit::button(entry.title.text, kit::WidgetId::of(index)).clicked) {
        activate_outline_target(*entry.target, context.fit, context.disable_external_links, context.open_external);
    }
}

}  // namespace

void outline_panel_ui(OutlinePanelContext& context) {
    panel_heading("Outline", context.open);
    panel_separator();
    if (!context.outline) {
        // The font size is in pixels; dividing by the pixels of one unit converts it, and the
        // lower bound avoids a division by zero.
        kit::spinner(ImGui::GetFontSize() / std::max(kit::units(1.0F), 1e-6F));
        if (context.updates != nullptr) context.updates->continuous = true;
        return;
    }
    std::vector<document::OutlineEntry>& entries = *context.outline;
    if (entries.empty()) {
        kit::label("No Outline");
        return;
    }
    if (ImGui::BeginChild("##outline_scroll", ImVec2(0.0F, 0.0F), ImGuiChildFlags_None,
                          ImGuiWindowFlags_HorizontalScrollbar)) {
        TreeAreaStack areas;
        outline_tree_walk(entries, [&](std::uint64_t i, bool has_toggle) {
            document::OutlineEntry& entry = entries[i];
            // Areas left open by deeper entries are closed before the row is drawn, so it lands at
            // its own depth.
            areas.close_tree_areas(entry.depth);
            const auto label = [&] { outline_title(context, i, entry); };
            if (!has_toggle) {
                tree_leaf_row(label);
                return;
            }
            bool open = outline_open(entry);
            tree_header_row(i, open, label);
            // Stored before the walk reads the flag again to choose between the first child and
            // the next sibling.
            entry.flags = open ? 1 : 0;
            if (open) areas.open_tree_area(i);
        });
        areas.close_tree_areas(0);
    }
    // ImGui requires EndChild even when BeginChild returned false.
    ImGui::EndChild();
}

}  // namespace qx::core::ui
