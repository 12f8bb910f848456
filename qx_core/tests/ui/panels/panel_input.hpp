#pragma once
// Pointer and key input for the main window's panels in the UI harness, and the text its windows
// drew.

#include "../ui_harness.hpp"
#include "drawn_text.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace qx::core::testing {

// The lines of text the window whose name contains `part` drew last frame; none when not drawn.
inline std::vector<DrawnLine> window_lines(UiHarness& ui, const char* part) {
    ui.context().make_current();
    ImGuiWindow* window = drawn_window(part);
    return window != nullptr ? drawn_lines(*window->DrawList) : std::vector<DrawnLine>{};
}

// A primary click at `at`: the pointer moves there, then a press and a release, a frame each.
inline void click_at(UiHarness& ui, ImVec2 at) {
    ui.gui_input(gui::PointerMoved{at.x, at.y});
    ui.frame();
    ui.gui_input(gui::PointerButton{ImGuiMouseButton_Left, true});
    ui.frame();
    ui.gui_input(gui::PointerButton{ImGuiMouseButton_Left, false});
    ui.frame();
}

// A click on the `nth` line (from 0) reading `text` that the window named by `part` drew.
inline void click_line(UiHarness& ui, const char* part, const std::string& text, std::size_t nth = 0) {
    const auto lines = window_lines(ui, part);
    auto it = lines.begin();
    for (std::size_t seen = 0;; ++seen, ++it) {
        it = std::find_if(it, lines.end(), [&](const DrawnLine& line) { return line.text == text; });
        ASSERT_NE(it, lines.end()) << text << " #" << nth << " in " << part;
        if (seen == nth) break;
    }
    click_at(ui, ImVec2(it->left + 2.0F, it->top + 4.0F));
}

// The pointer at the window's bottom-right corner, off the left panels.
inline void pointer_away(UiHarness& ui) {
    ui.gui_input(gui::PointerMoved{ui.width - 2.0F, ui.height - 2.0F});
    ui.frame();
}

// A key pressed for one frame (with `modifier` held) and released in the next.
inline void press_key(UiHarness& ui, ImGuiKey key, ImGuiKey modifier = ImGuiKey_None) {
    if (modifier != ImGuiKey_None) ui.gui_input(gui::KeyChanged{modifier, true});
    ui.gui_input(gui::KeyChanged{key, true});
    ui.frame();
    ui.gui_input(gui::KeyChanged{key, false});
    if (modifier != ImGuiKey_None) ui.gui_input(gui::KeyChanged{modifier, false});
    ui.frame();
}

}  // namespace qx::core::testing
