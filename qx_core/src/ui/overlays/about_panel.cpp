/*
 * Builds the about panel: a heading, a two-column table of facts and links, then a scrolling child
 * with two collapsible texts. The rows are rebuilt on each call, and the presence of a target
 * decides between link and label. Clicked links leave through the caller's `open_link`. ImGui's
 * style, ID, table and child scopes are nested here, so each push or begin needs its matching end
 * in reverse order.
 */
#include "ui/overlays/about_panel.hpp"

#include "app/app_version.hpp"
#include "qx_gui/kit/text.hpp"
#include "ui/gui_config.hpp"
#include "ui/overlays/about_links.hpp"
#include "ui/overlays/spaced_separator.hpp"
#include "ui/overlays/third_party_texts.hpp"
#include "ui/panel_heading.hpp"


#include <algorithm>

namespace qx::core::ui {

namespace kit = gui::kit;

namespace {

// Text shown as a label that the pointer can select and the copy keys copy: a read-only editor
// exactly as large as the text, so it never scrolls or wraps itself.
void selectable_label(kit::WidgetId id, std::string_view text) {
    // Measured with the explicit end of the view and no wrap width (-1), so only line breaks in
    // the text start a new line.
    const ImVec2 extent = ImGui::CalcTextSize(text.data(), text.data() + text.size(), false, -1.0F);
    // Replaces the ID stack's top instead of hashing onto it, so the editor's ID depends on `id`
    // alone and not on the enclosing window.
    ImGui::PushOverrideID(id.value);
    // With no padding or border the editor's box matches the measured text; the two extra units
    // below leave a little slack.
    ImGui::PushStyleVar(ImGuiStyleVar_FramePadding, ImVec2(0.0F, 0.0F));
    ImGui::PushStyleVar(ImGuiStyleVar_FrameBorderSize, 0.0F);
    ImGui::PushStyleColor(ImGuiCol_FrameBg, IM_COL32(0, 0, 0, 0));
    // The texts end in a zero (third_party_texts.hpp); read-only, the editor never writes them.
    ImGui::InputTextMultiline("##text", const_cast<char*>(text.data()), text.size() + 1,
                              ImVec2(extent.x + kit::units(2.0F), extent.y + kit::units(2.0F)),
                              ImGuiInputTextFlags_ReadOnly | ImGuiInputTextFlags_NoUndoRedo);
    ImGui::PopStyleColor();
    // Two variables were pushed above, padding and border size.
    ImGui::PopStyleVar(2);
    ImGui::PopID();
}

}  // namespace

// `value` owns its string, while `target` only views the link constants, which live as long as the
// program.
std::array<AboutRow, 5> about_grid_rows() {
    return {AboutRow{"Version", app::display_app_version(app::APP_VERSION), std::nullopt},
            AboutRow{"Build Date", date_core::display_packed_date_long(app::BUILD_DATE), std::nullopt},
            AboutRow{"Website", std::string(WEBSITE_LINK.text), WEBSITE_LINK.target},
            AboutRow{"Documentation", std::string(DOCUMENTATION_LINK.text), DOCUMENTATION_LINK.target},
            AboutRow{"Contact", std::string(CONTACT_LINK.text), CONTACT_LINK.target}};
}

// Must be called between BeginTable and EndTable, with the table's two columns already set up.
void about_info_grid(const std::function<void(std::string_view)>& open_link) {
    for (const AboutRow& row : about_grid_rows()) {
        ImGui::TableNextRow();
        ImGui::TableNextColumn();
        kit::label(row.name);
        ImGui::TableNextColumn();
        if (row.target) {
            kit::hyperlink(row.value, *row.target, false, open_link);
        } else {
            kit::label(row.value);
        }
    }
}

void third_party_sections() {
    const std::pair<std::string_view, std::string_view> sections[] = {
        {COMPONENTS_SECTION_TITLE, components_list_text()}, {LICENCES_SECTION_TITLE, licence_texts_text()}};
    for (const auto& [title, text] : sections) {
        // The ID comes from the title, so the two titles must differ for the sections to open
        // independently.
        const kit::WidgetId id = kit::WidgetId::named(title);
        if (kit::collapsing_header(id, title, BODY_TEXT.points, false)) {
            // The header already uses `id.value`; the next number gives the editor an ID of its
            // own.
            selectable_label(kit::WidgetId{id.value + 1}, text);
        }
    }
}

void about_panel_ui(AboutPanelContext& context) {
    panel_heading("About", context.open);
    // Pushed after the heading, so the tighter row spacing affects only what follows, up to the
    // pop at the end.
    ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, ImVec2(ImGui::GetStyle().ItemSpacing.x, kit::units(4.0F)));
    spaced_separator(6.0F);
    kit::label("Nimbrel");
    if (ImGui::BeginTable("##about_grid", 2, ImGuiTableFlags_SizingFixedFit)) {
        about_info_grid(context.open_link);
        // EndTable may only be called when BeginTable returned true, unlike EndChild below.
        ImGui::EndTable();
    }
    spaced_separator(6.0F);
    const ImVec2 available = ImGui::GetContentRegionAvail();
    // At least 64 units each way: with 300 x 20 pixels left and one pixel per unit, the child is
    // 300 x 64 and extends past the panel's remaining height.
    const ImVec2 size(std::max(available.x, kit::units(64.0F)), std::max(available.y, kit::units(64.0F)));
    if (ImGui::BeginChild("##third_party", size, false, ImGuiWindowFlags_HorizontalScrollbar)) {
        third_party_sections();
    }
    ImGui::EndChild();
    ImGui::PopStyleVar();
}

}  // namespace qx::core::ui
