/*
 * Draws either the list of recent files or a centred invitation, depending on whether the list is
 * empty. `start_page_panel` opens a window over the given area and `start_page_ui` fills it; with
 * entries present, that sets up the row style and a scrolling child in which `recent_files_list`
 * draws a cross and a button per row. Each row is measured by RowText before anything of it is
 * placed. Clicks leave through the `load` action or as a change to the list with its dirty flag
 * set.
 */
#include "ui/overlays/start_page.hpp"

#include "qx_gui/kit/text.hpp"
#include "ui/gui_config.hpp"

#include <algorithm>
#include <array>
#include <optional>
#include <span>

namespace qx::core::ui {

namespace kit = gui::kit;

namespace {

void spaced_separator(float points) {
    // One item spacing is taken off each half because ImGui adds spacing between items by itself.
    // The clamp matters for small values: 6 points leave 3 units per half, and an item spacing at
    // least that large gives empty spacers.
    const float half = std::max(0.0F, kit::units(points) * 0.5F - ImGui::GetStyle().ItemSpacing.y);
    ImGui::Dummy(ImVec2(0.0F, half));
    ImGui::Separator();
    ImGui::Dummy(ImVec2(0.0F, half));
}

// The two lines of a row's button: the file name in the heading style (when there is one), then
// the whole path in the body style and the weak text colour.
struct RowText {
    // Empty for a file without a name text; `name_size` then stays zero, so the path moves up to
    // the top and the row becomes one line high.
    std::optional<kit::TextRun> name;
    kit::TextRun path;
    ImVec2 name_size{0.0F, 0.0F};
    ImVec2 path_size{0.0F, 0.0F};

    explicit RowText(const settings::RecentFile& file)
        : path{.text = file.path_text, .family = {}, .points = BODY_TEXT.points,
               .color = ImGui::GetColorU32(ImGuiCol_TextDisabled)} {
        if (file.file_name_text) {
            name = kit::TextRun{.text = *file.file_name_text, .family = {}, .points = HEADING_TEXT.points};
            name_size = kit::rich_text_size(std::span(&*name, 1));
        }
        path_size = kit::rich_text_size(std::span(&path, 1));
    }
    // The lines are stacked, so widths compete and heights add: a name of 120 × 28 over a path of
    // 300 × 16 gives 300 × 44.
    ImVec2 size() const { return ImVec2(std::max(name_size.x, path_size.x), name_size.y + path_size.y); }
};

// The button of one row at the cursor: its text block inside the frame padding. True on a click.
// The texts are laid out first (on the upper channel), then the button's frame under them.
bool row_button(const RowText& text, ImGuiID id) {
    const ImVec2 padding = ImGui::GetStyle().FramePadding;
    const ImVec2 pos = ImGui::GetCursorScreenPos();
    const ImVec2 inner = text.size();
    const ImRect rect(pos, ImVec2(pos.x + inner.x + 2 * padding.x, pos.y + inner.y + 2 * padding.y));
    ImDrawList* draw = ImGui::GetWindowDrawList();
    // Merging puts channel 0 beneath channel 1, so the fill drawn last still ends up behind the
    // texts.
    draw->ChannelsSplit(2);
    draw->ChannelsSetCurrent(1);
    ImGui::SetCursorScreenPos(ImVec2(pos.x + padding.x, pos.y + padding.y));
    if (text.name) kit::rich_text(std::span(&*text.name, 1));
    ImGui::SetCursorScreenPos(ImVec2(pos.x + padding.x, pos.y + padding.y + text.name_size.y));
    kit::rich_text(std::span(&text.path, 1));
    draw->ChannelsSetCurrent(0);
    ImGui::SetCursorScreenPos(pos);
    // Placing the texts moved the cursor, so it is reset and the whole rectangle is claimed as one
    // item; the next row then starts below the button's padding, not below the path.
    ImGui::ItemSize(rect.GetSize());
    bool clicked = false;
    // False when the row is clipped, for instance scrolled out of view; it then takes no click and
    // draws no frame, but its size has already been counted for scrolling.
    if (ImGui::ItemAdd(rect, id)) {
        bool hovered = false;
        bool held = false;
        clicked = ImGui::ButtonBehavior(rect, id, &hovered, &held, ImGuiButtonFlags_MouseButtonLeft);
        const ImGuiCol fill = held ? ImGuiCol_ButtonActive : hovered ? ImGuiCol_ButtonHovered : ImGuiCol_Button;
        ImGui::RenderFrame(rect.Min, rect.Max, ImGui::GetColorU32(fill), false, ImGui::GetStyle().FrameRounding);
    }
    // Has to run on the clipped path too, or the window's draw list would stay split for the next
    // row.
    draw->ChannelsMerge();
    return clicked;
}

}  // namespace

void recent_files_list(settings::RecentFiles& recent, utils::Action<loading::LoadDocument>* load) {
    ImGui::Indent(kit::units(RECENT_LIST_INDENT));
    // Removal waits until after the loop, as erasing here would shift the entries still to be
    // drawn and skip one.
    std::optional<std::size_t> removed;
    const float side = kit::units(kit::STYLE.icon_width);
    for (std::size_t i = 0; i < recent.files.size(); ++i) {
        // The rows share the label "##open", so the index on the ID stack is what tells their
        // buttons apart.
        ImGui::PushID(static_cast<int>(i));
        const RowText text(recent.files[i]);
        // Must match the height `row_button` computes, text plus padding twice, or the cross would
        // sit off the button's centre.
        const float row_height = text.size().y + 2 * ImGui::GetStyle().FramePadding.y;
        const ImVec2 row = ImGui::GetCursorScreenPos();
        // The cross at the row's left, centred on the button's height.
        const ImRect square(ImVec2(row.x, row.y + (row_height - side) * 0.5F),
                            ImVec2(row.x + side, row.y + (row_height + side) * 0.5F));
        if (kit::close_cross(square, kit::WidgetId::named("remove")).clicked) removed = i;
        ImGui::SetCursorScreenPos(ImVec2(row.x + side + ImGui::GetStyle().ItemSpacing.x, row.y));
        // The button is drawn and reacts without an action too; the click is then dropped.
        if (row_button(text, ImGui::GetID("##open")) && load != nullptr) {
            load->send(loading::LoadDocument{recent.files[i].path});
        }
        ImGui::PopID();
    }
    ImGui::Unindent(kit::units(RECENT_LIST_INDENT));
    if (removed) {
        recent.files.erase(recent.files.begin() + static_cast<std::ptrdiff_t>(*removed));
        recent.dirty = true;
    }
}

void start_page_ui(settings::RecentFiles& recent, utils::Action<loading::LoadDocument>* load) {
    if (!recent.files.empty()) {
        const kit::TextRun heading{.text = "Recent", .family = {}, .points = RECENT_HEADING_POINTS};
        kit::rich_text(std::span(&heading, 1));
        // Comes before the style pushes below, so it uses the normal item spacing.
        spaced_separator(6.0F);
        const ImGuiStyle& style = ImGui::GetStyle();
        ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, ImVec2(style.ItemSpacing.x, kit::units(4.0F)));
        ImGui::PushStyleVar(ImGuiStyleVar_FramePadding, ImVec2(style.FramePadding.x, kit::units(8.0F)));
        ImGui::PushStyleVar(ImGuiStyleVar_FrameBorderSize, 0.0F);
        // Fully transparent, so a row shows a background only while hovered or held.
        ImGui::PushStyleColor(ImGuiCol_Button, IM_COL32(0, 0, 0, 0));
        const ImVec2 available = ImGui::GetContentRegionAvail();
        // At least 64 units each way, so the list keeps a usable scroll area when the panel has
        // hardly any room left.
        const ImVec2 size(std::max(available.x, kit::units(64.0F)), std::max(available.y, kit::units(64.0F)));
        if (ImGui::BeginChild("##recent_files", size, false, ImGuiWindowFlags_HorizontalScrollbar)) {
            recent_files_list(recent, load);
        }
        // EndChild is needed whatever BeginChild returned, and the pops must match the three
        // variables and one colour pushed above. If a cross removed the last entry, the invitation
        // appears from the next call on.
        ImGui::EndChild();
        ImGui::PopStyleColor();
        ImGui::PopStyleVar(3);
        return;
    }
    const kit::TextRun invitation{.text = "Drag and drop a file here", .family = {}, .points = DROP_INVITATION_POINTS,
                                  .color = IM_COL32(255, 255, 255, 255)};
    const ImVec2 extent = kit::rich_text_size(std::span(&invitation, 1));
    const ImVec2 available = ImGui::GetContentRegionAvail();
    const ImVec2 start = ImGui::GetCursorScreenPos();
    // Half of the free space goes before the text; when the text is larger than the panel the
    // offset is zero, so its beginning stays in view.
    ImGui::SetCursorScreenPos(ImVec2(start.x + std::max(0.0F, (available.x - extent.x) * 0.5F),
                                     start.y + std::max(0.0F, (available.y - extent.y) * 0.5F)));
    kit::rich_text(std::span(&invitation, 1));
}

void start_page_panel(const ImRect& area, settings::RecentFiles& recent, utils::Action<loading::LoadDocument>* load) {
    ImGui::SetNextWindowPos(area.Min, ImGuiCond_Always);
    ImGui::SetNextWindowSize(area.GetSize(), ImGuiCond_Always);
    ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(kit::units(8.0F), kit::units(8.0F)));
    ImGui::PushStyleVar(ImGuiStyleVar_WindowRounding, 0.0F);
    ImGui::PushStyleVar(ImGuiStyleVar_WindowBorderSize, 0.0F);
    const ImGuiWindowFlags flags = ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoMove | ImGuiWindowFlags_NoSavedSettings |
                                   ImGuiWindowFlags_NoBringToFrontOnFocus | ImGuiWindowFlags_NoFocusOnAppearing;
    const bool visible = ImGui::Begin("##central_panel", nullptr, flags);
    // Begin has already taken over these window settings, so popping here keeps them away from the
    // contents and from child windows.
    ImGui::PopStyleVar(3);
    // Repeated on each call, and only possible between Begin and End, where this window is the
    // current one.
    ImGui::BringWindowToDisplayBack(ImGui::GetCurrentWindow());
    if (visible) start_page_ui(recent, load);
    ImGui::End();
}

}  // namespace qx::core::ui
