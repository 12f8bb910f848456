#pragma once
// The start page, shown in the central area while no document is open: the recent files, each a
// row that opens the file or (with its cross) removes it from the list, or, with none, an
// invitation to drop a file on the window.

#include "loading/load_request.hpp"
#include "settings/recent_files.hpp"
#include "utils/action.hpp"

#include <imgui.h>
#include <imgui_internal.h>

namespace qx::core::ui {

inline constexpr float RECENT_HEADING_POINTS = 28.0F;
inline constexpr float DROP_INVITATION_POINTS = 48.0F;
inline constexpr float RECENT_LIST_INDENT = 20.0F;

// The list inside the start page's scroll area. A row's button sends LoadDocument with a copy of
// its path (replacing a pending one); its cross removes that entry after the last row (a later
// cross in the same frame wins) and marks the list dirty.
void recent_files_list(settings::RecentFiles& recent, utils::Action<loading::LoadDocument>* load);

// The central panel's contents without a document.
void start_page_ui(settings::RecentFiles& recent, utils::Action<loading::LoadDocument>* load);

// The central panel over `area` (toolkit units): the default central frame (inner margin 8, the
// panel fill) behind every other window, holding the start page.
void start_page_panel(const ImRect& area, settings::RecentFiles& recent, utils::Action<loading::LoadDocument>* load);

}  // namespace qx::core::ui
