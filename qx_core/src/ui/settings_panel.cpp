/*
 * Draws the settings panel: three buttons that compare and copy the live, saved and default
 * settings, the messages about the settings file, and a scrolling list of collapsible sections.
 * Sections edit the live settings; Save copies them to the saved ones at once and sends a save
 * message. The outcome arrives later, and apply_save_outcome rolls the saved copy back if writing
 * failed. When a layout object is given, each draw also records there what was placed where.
 */
#include "ui/settings_panel.hpp"

#include "qx_gui/kit/text.hpp"
#include "ui/panel_heading.hpp"

#include <array>

namespace qx::core::ui {

namespace kit = gui::kit;

namespace {

constexpr char32_t SAVE_ICON = 0xE248;     // floppy-disk
constexpr ImU32 ERROR_COLOR = IM_COL32(255, 96, 96, 255);

// One panel-wide button in a region of its own, disabled unless `enabled`.
bool panel_button(SettingsPanelContext& context, std::size_t index, char32_t icon, std::string_view hover, bool enabled) {
    // The index is both the widget's ID and its slot in the layout record, so each button of the
    // panel needs its own.
    kit::begin_disabled(!enabled);
    const kit::Response response = kit::icon_button(icon, kit::WidgetId::of(index));
    // Must directly follow the button, as it asks about the last item. The disabled flag lets a
    // greyed button still explain itself.
    if (ImGui::IsItemHovered(ImGuiHoveredFlags_AllowWhenDisabled | ImGuiHoveredFlags_DelayNormal)) kit::tooltip_text(hover);
    kit::end_disabled();
    if (context.layout != nullptr) context.layout->panel_buttons[index] = WidgetPlace{response.rect, enabled};
    return response.clicked;
}

// The grid_id identifies the header widget and is also handed to the body, so it has to be unique
// among the sections.
struct Section {
    std::string_view heading;
    std::string_view grid_id;
    void (*body)(SectionContext&, std::string_view);
};

// The order here is the drawing order and also the index into the layout's headers and open flags.
constexpr std::array<Section, 6> SECTIONS{{
    {"General", "settings_general_section", general_settings_section},
    {"Keybindings", "settings_keybindings_section", keybindings_settings_section},
    {"Navigation", "settings_navigation_section", navigation_settings_section},
    {"Find", "settings_find_section", find_settings_section},
    {"Annotations", "settings_annotations_section", annotations_settings_section},
    {"Graphics", "settings_graphics_section", graphics_settings_section},
}};

}  // namespace

std::optional<std::string> settings_file_notice(const settings::SettingsFileStatus* status) {
    if (status == nullptr || !status->unreadable) return std::nullopt;
    const settings::UnreadableSettingsFile& file = *status->unreadable;
    std::string notice = "The settings file could not be read (" + file.reason + "), so the defaults are in use. ";
    // With a backup already made the notice names it; otherwise it says what saving will do first.
    if (file.backup) return notice + "The file was kept as \"" + utils::path_display_text(*file.backup) + "\".";
    return notice + "Saving keeps the file as a backup beside it first.";
}

void apply_save_outcome(SettingsPanelState& state, settings::SettingsSaveOutcome& outcome) {
    // No result yet: the copy kept for a rollback must stay until one arrives.
    if (!outcome.last) return;
    const std::expected<void, utils::FileError> result = std::move(*outcome.last);
    // Moving the value out leaves the optional filled, so it is emptied here to keep the same
    // result from being handled again.
    outcome.last.reset();
    if (!result) {
        // Suppose A was saved and B is live: Save made the saved copy B, and a failure puts A
        // back. B then differs again, so Save and Discard are enabled for another try.
        if (state.before_save) state.saved_settings = *state.before_save;
        state.save_error = "Failed to save settings: " + result.error().text();
    }
    state.before_save.reset();
}

void settings_save_buttons(SettingsPanelContext& context) {
    settings::AppSettings& live = context.live;
    settings::AppSettings& saved = context.state.saved_settings;
    if (panel_button(context, 0, SAVE_ICON, "Save", !(live == saved))) {
        // The old saved copy must be taken before it is overwritten two lines below, or a failed
        // save would have nothing to return to.
        context.state.before_save = saved;
        context.state.save_error.reset();
        saved = live;
        if (context.save != nullptr) context.save->send(settings::SaveAppSettings{});
    }
    ImGui::SameLine();
    // Compared afresh after Save, so a click on Save already disables Discard in the same frame.
    if (panel_button(context, 1, DISCARD_ICON, "Discard all changes made to the settings", !(live == saved))) live = saved;
    ImGui::SameLine();
    if (panel_button(context, 2, RESET_ICON, "Reset all settings to their default value",
                     !(live == detail::default_settings()))) {
        // Changes only the live settings: the defaults still need Save, and Discard can bring the
        // saved values back.
        live = detail::default_settings();
    }
}

void settings_sections(SettingsPanelContext& context) {
    SectionContext section{context.live,          context.state.saved_settings, context.layout, context.gui,
                           &context.state.keybinding_conflicts, context.keys, context.mouse};
    for (std::size_t i = 0; i < SECTIONS.size(); ++i) {
        const Section& entry = SECTIONS[i];
        const bool open = kit::collapsing_header(kit::WidgetId::named(entry.grid_id), entry.heading,
                                                 SETTINGS_SECTION_TITLE_POINTS, false);
        if (context.layout != nullptr) {
            // Read before the body runs, because the items it draws would replace the last item's
            // rectangle.
            context.layout->headers[i] = ImGui::GetCurrentContext()->LastItemData.Rect;
            context.layout->open[i] = open;
        }
        if (open) entry.body(section, entry.grid_id);
    }
}

void settings_panel_ui(SettingsPanelContext& context) {
    // Emptied before the sections are drawn, so no rows from an earlier frame remain.
    if (context.layout != nullptr) context.layout->rows.clear();
    panel_heading("Settings", context.state.open);
    // Pushed after the heading, which keeps the normal spacing; it holds until the pop at the end.
    ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, ImVec2(ImGui::GetStyle().ItemSpacing.x, kit::units(SETTINGS_ITEM_SPACING)));
    ImGui::Separator();
    settings_save_buttons(context);
    const std::optional<std::string> notice = settings_file_notice(context.file_status);
    if (context.layout != nullptr) context.layout->file_notice = notice;
    if (notice) {
        ImGui::PushStyleColor(ImGuiCol_Text, ERROR_COLOR);
        // A wrap position of 0 wraps at the window's right edge, so a long reason or path does not
        // run out of the panel.
        ImGui::PushTextWrapPos(0.0F);
        kit::label(*notice);
        ImGui::PopTextWrapPos();
        ImGui::PopStyleColor();
    }
    if (context.state.save_error) {
        ImGui::PushStyleColor(ImGuiCol_Text, ERROR_COLOR);
        ImGui::PushTextWrapPos(0.0F);
        kit::label(*context.state.save_error);
        ImGui::PopTextWrapPos();
        ImGui::PopStyleColor();
    }
    ImGui::Separator();
    // Only the sections scroll; the buttons and messages above stay in view. EndChild is called
    // whatever BeginChild returns, as ImGui requires.
    if (ImGui::BeginChild("##settings_scroll", ImVec2(0.0F, 0.0F), ImGuiChildFlags_None,
                          ImGuiWindowFlags_HorizontalScrollbar)) {
        settings_sections(context);
    }
    ImGui::EndChild();
    ImGui::PopStyleVar();
}

}  // namespace qx::core::ui
