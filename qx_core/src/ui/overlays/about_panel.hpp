#pragma once
// The about side panel: the heading, the program's name, the grid of version, build date and the
// maker's links, and two closed-at-first sections with the components list and the licence texts
// (unwrapped: long lines widen the scroll area; selectable by dragging, copied with the usual
// keys). The sections' open states live in the toolkit's per-widget memory.

#include <functional>
#include <string>
#include <string_view>

namespace qx::core::ui {

inline constexpr std::string_view COMPONENTS_SECTION_TITLE = "Third-Party Software Used";
inline constexpr std::string_view LICENCES_SECTION_TITLE = "Third-Party Software Licenses";

// The grid's right cells of "Version" and "Build Date".
std::string about_version_text();     // "1.1.0"
std::string about_build_date_text();  // "2-September-2026"

// The five rows of the two-column grid; a link's target goes to `open_link` when clicked.
void about_info_grid(const std::function<void(std::string_view)>& open_link);

// The two sections, each a collapsing header over its text.
void third_party_sections();

struct AboutPanelContext {
    bool& open;
    std::function<void(std::string_view)> open_link;
};

void about_panel_ui(AboutPanelContext& context);

// Hands a link's target to the desktop's default handler (browser or mail program).
void open_link_with_system(std::string_view target);

}  // namespace qx::core::ui
