#pragma once
// The copy context menu: "Copy Selected" and "Copy Link", for the texts a click on the page left
// in UiState. The frame opens the popup at the pointer when a request arrives, the toolkit closes
// it on a press outside it or Escape (the texts stay), and choosing an entry copies its text to
// the GUI's clipboard and clears both texts.

#include "ui/ui_state.hpp"

namespace qx::core::ui {

// The popup's entries: each present text as a button; a click copies it, closes the menu and
// drops both texts.
void copy_context_menu(CopyMenuState& menu);

// The frame's part: with `offered` (a document whose page is shown, loading_overlay.hpp) and a
// text present, the popup; `arrived` opens it at the pointer (in the first frame without a press,
// as a press closes every popup it is not over).
void copy_menu_popup(CopyMenuState& menu, bool arrived, bool offered);

// Whether the copy menu's popup is open.
bool copy_menu_open();

}  // namespace qx::core::ui
