#pragma once
// The outline side panel: the document's table of contents as a collapsible tree over the flat,
// depth-first list of outline entries. A click on an entry with a target goes there.

#include "app/window_resources.hpp"
#include "document/outline_entry.hpp"
#include "ui/camera_commands.hpp"
#include "utils/action.hpp"

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <vector>

namespace qx::core::ui {

// Whether the entry's children are shown: its flag byte, 1 open, 0 closed.
inline bool outline_open(const document::OutlineEntry& entry) { return entry.flags != 0; }

// The rows of the tree in order: `row(index, has_toggle)` for every drawn entry. An entry without
// children, or the last entry, is a leaf; a closed entry's descendants are skipped (an `end` of
// all ones is the list's end; the walk always moves forward). The open byte is read after the
// row, so a toggle takes effect in the frame it happens.
void outline_tree_walk(std::span<const document::OutlineEntry> entries,
                       const std::function<void(std::uint64_t, bool)>& row);

// Where a click on a target goes: a location becomes `FitLinkTarget`; an external address goes to
// the external-link opener, which refuses it when external links are disabled or its scheme is
// not allowed.
void activate_outline_target(const document::LinkTarget& target, utils::Action<FitLinkTarget>* fit,
                             bool disable_external_links,
                             const std::function<void(std::string, bool)>& open_external);

struct OutlinePanelContext {
    bool& open;
    std::optional<std::vector<document::OutlineEntry>>& outline;  // none until the loader sent it
    utils::Action<FitLinkTarget>* fit = nullptr;
    app::UpdateModeManager* updates = nullptr;
    bool disable_external_links = false;
    std::function<void(std::string, bool)> open_external;
};

void outline_panel_ui(OutlinePanelContext& context);

}  // namespace qx::core::ui
