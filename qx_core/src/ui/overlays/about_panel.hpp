#pragma once
// The about side panel: the heading, the program's name, the grid of version, build date and the
// maker's links, and two closed-at-first sections with the components list and the licence texts
// (unwrapped: long lines widen the scroll area; selectable by dragging, copied with the usual
// keys). The sections' open states live in the toolkit's per-widget memory.

#include <array>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace qx::core::ui {

inline constexpr std::string_view COMPONENTS_SECTION_TITLE = "Third-Party Software Used";
inline constexpr std::string_view LICENCES_SECTION_TITLE = "Third-Party Software Licenses";

// One row of the grid: the name in the left cell; in the right one the value as text, or as a
// link to `target` when there is one.
struct AboutRow {
    std::string_view name;
    std::string value;
    std::optional<std::string_view> target;
};

// Version ("1.1.0"), Build Date ("2-September-2026"), Website, Documentation, Contact.
std::array<AboutRow, 5> about_grid_rows();

// The five rows of the two-column grid; a link's target goes to `open_link` when clicked.
void about_info_grid(const std::function<void(std::string_view)>& open_link);

// The two sections, each a collapsing header over its text.
void third_party_sections();

struct AboutPanelContext {
    bool& open;
    std::function<void(std::string_view)> open_link;
};

void about_panel_ui(AboutPanelContext& context);

}  // namespace qx::core::ui
