/*
 * Draws the toolbar's popup menu and turns clicks into state changes, sent actions or a call that
 * opens the log file. main_menu lays out the Open and Settings rows first, then the plain entries
 * and the Recent submenu, and only then knows the common width with which it finishes those two
 * rows. The recent list takes its button texts from recent_file_label, which shortens by Unicode
 * scalars so that no UTF-8 sequence is split. Opening the log file can run as a detached pool task
 * that hands a failure's text to a callback.
 */
#include "ui/toolbar/main_menu.hpp"

#include "app/external_link.hpp"
#include "log/log_facility.hpp"
#include "qx_engine/task_pool.hpp"
#include "qx_gui/kit/text.hpp"
#include "ui/gui_config.hpp"
#include "ui/toolbar/toolbar.hpp"

#include <imgui_internal.h>

#include <algorithm>
#include <array>

namespace qx::core::ui {

namespace kit = gui::kit;

namespace {

constexpr std::string_view ELLIPSIS = "\xE2\x80\xA6";  // U+2026
constexpr float ROW_BOX_WIDTH = 120.0F;
constexpr float ROW_BOX_HEIGHT = 20.0F;

// UTF-8 continuation bytes have the form 10xxxxxx (0x80 to 0xBF), so counting the bytes that are
// not of this form counts scalars.
bool is_continuation(char c) { return (static_cast<unsigned char>(c) & 0xC0U) == 0x80U; }

std::size_t scalar_count(std::string_view text) {
    return static_cast<std::size_t>(std::count_if(text.begin(), text.end(), [](char c) { return !is_continuation(c); }));
}

// The byte offset where scalar `index` starts (the text's size past the last).
std::size_t scalar_offset(std::string_view text, std::size_t index) {
    std::size_t seen = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (is_continuation(text[i])) continue;
        // The comparison uses the count before the increment, so index 0 matches the first lead
        // byte. In "aéb" (4 bytes) index 2 gives offset 3, because the second byte of "é" is
        // skipped.
        if (seen++ == index) return i;
    }
    return text.size();
}

}  // namespace

std::string shorten_end(std::string_view text, std::size_t limit) {
    const std::size_t count = scalar_count(text);
    // A limit of 0 returns the text whole, which also keeps the unsigned limit - 1 below from
    // wrapping. With limit 60, a text of 61 scalars keeps its first 59 and gains the ellipsis,
    // while one of exactly 60 is unchanged.
    if (count <= limit || limit == 0) return std::string(text);
    return std::string(text.substr(0, scalar_offset(text, limit - 1))) + std::string(ELLIPSIS);
}

std::string shorten_start(std::string_view text, std::size_t limit) {
    const std::size_t count = scalar_count(text);
    if (count <= limit || limit == 0) return std::string(text);
    // Skips count - (limit - 1) scalars from the front: 50 scalars with limit 40 start at scalar
    // 11, which leaves 39 after the ellipsis. With limit 1 the offset is the text's size, so only
    // the ellipsis remains.
    return std::string(ELLIPSIS) + std::string(text.substr(scalar_offset(text, count - (limit - 1))));
}

RecentFileLabel recent_file_label(const settings::RecentFile& file) {
    if (!file.file_name_text) return RecentFileLabel{file.path_text, std::nullopt};
    RecentFileLabel label{shorten_end(*file.file_name_text, 60), std::nullopt};
    if (file.parent_text) label.folder = shorten_start(*file.parent_text, 40);
    return label;
}

std::expected<void, std::string> show_log_file(const std::filesystem::path& path) {
    // A failure the opener reports when it exits comes later, from its reaper: logged only.
    const auto report = [](const std::string& why) { log::logger(TOOLBAR_TARGET)->warn("Failed to show log file: {}", why); };
    auto shown = app::open_with_shell(path.string(), report);
    if (shown) return {};
    std::string failure = "Failed to show log file: " + shown.error();
    // The text is passed as an argument, not as the format string, so braces in a path or an error
    // are printed literally.
    log::logger(TOOLBAR_TARGET)->warn("{}", failure);
    return std::unexpected(std::move(failure));
}

void spawn_show_log_file(std::filesystem::path path, std::function<void(std::string)> failed) {
    // The task owns the path and the callback by move, since it can outlive this call. The
    // callback runs inside the task, so whatever it refers to must live until then; an empty one
    // is skipped.
    engine::AsyncComputeTaskPool::get()
        .spawn([path = std::move(path), failed = std::move(failed)] {
            auto shown = show_log_file(path);
            if (!shown && failed) failed(std::move(shown.error()));
        })
        .detach();
}

ShortcutRow menu_shortcut_row_begin(std::string_view text, const settings::Keybinding& keybinding) {
    const ImGuiStyle& style = ImGui::GetStyle();
    const ImVec2 padding = style.FramePadding;
    const ImVec2 start = ImGui::GetCursorScreenPos();
    const ImVec2 text_size = ImGui::CalcTextSize(text.data(), text.data() + text.size(), false);
    // Short labels share the minimum box width, which lines up the key caps of the rows; a wider
    // label pushes its own cap to the right.
    const ImVec2 box(std::max(kit::units(ROW_BOX_WIDTH), text_size.x),
                     std::max(kit::units(ROW_BOX_HEIGHT), text_size.y + 2 * padding.y));
    const float cap_height = ImGui::GetTextLineHeight();  // the cap's vertical padding is 0
    const float height = std::max({ImGui::GetFrameHeight(), box.y, cap_height});
    ImGui::BeginGroup();
    // The label, left in its box, centred in the row.
    ImGui::SetCursorScreenPos(ImVec2(start.x + padding.x, start.y + (height - text_size.y) * 0.5F));
    kit::label(text);
    // The key cap after the box, with no vertical padding.
    ImGui::SetCursorScreenPos(ImVec2(start.x + padding.x + box.x + style.ItemSpacing.x, start.y + (height - cap_height) * 0.5F));
    ImGui::PushStyleVar(ImGuiStyleVar_FramePadding, ImVec2(padding.x, 0.0F));
    keybinding_cap(keybinding);
    ImGui::PopStyleVar();
    ImGui::SetCursorScreenPos(start);
    // The cursor was moved by hand for the label and the cap, so this zero-width item at the row's
    // start makes the group span the full row height. The group's rectangle then becomes the row's
    // rectangle.
    ImGui::Dummy(ImVec2(0.0F, height));
    ImGui::EndGroup();
    return ShortcutRow{ImRect(ImGui::GetItemRectMin(), ImGui::GetItemRectMax())};
}

kit::Response menu_shortcut_row_end(const ShortcutRow& row, float width, kit::WidgetId id) {
    // Keeps the row's top, bottom and left edge and replaces only the right edge, so each row is
    // clickable across the full menu width.
    const ImRect rect(row.rect.Min, ImVec2(row.rect.Min.x + width, row.rect.Max.y));
    const kit::Response response = kit::click_area(rect, id);
    if (response.hovered || response.held) {
        ImDrawList* draw = ImGui::GetWindowDrawList();
        // The contents are already in channel 1. Painting into channel 0 puts the highlight
        // beneath them once the channels merge, and channel 1 is selected again for whatever
        // follows. The caller must have split the draw list by now.
        draw->ChannelsSetCurrent(0);
        ImGui::RenderFrame(rect.Min, rect.Max,
                           ImGui::GetColorU32(response.held ? ImGuiCol_HeaderActive : ImGuiCol_HeaderHovered),
                           false, ImGui::GetStyle().FrameRounding);
        draw->ChannelsSetCurrent(1);
    }
    return response;
}

void recent_files_menu(settings::RecentFiles& recent, utils::Action<loading::LoadDocument>* load_document) {
    ImGui::PushStyleVar(ImGuiStyleVar_FramePadding, ImVec2(kit::units(4.0F), kit::units(4.0F)));
    if (recent.files.empty()) {
        const kit::TextRun run{.text = "No recent files", .family = {}, .points = BODY_TEXT.points,
                               .color = ImGui::GetColorU32(ImGuiCol_TextDisabled), .italic = true};
        kit::rich_text(std::span(&run, 1));
        // This early return needs its own pop to balance the push above.
        ImGui::PopStyleVar();
        return;
    }
    ImGui::Dummy(ImVec2(kit::units(300.0F), 0.0F));  // the list's minimum width
    const ImU32 weak = ImGui::GetColorU32(ImGuiCol_TextDisabled);
    for (std::size_t i = 0; i < recent.files.size(); ++i) {
        const RecentFileLabel label = recent_file_label(recent.files[i]);
        // The runs refer to strings held by label, so label has to stay alive until the button has
        // been drawn.
        std::array<kit::TextRun, 4> runs{
            kit::TextRun{.text = label.name, .family = {}, .points = BUTTON_TEXT.points},
            kit::TextRun{.text = "(", .family = {}, .points = BODY_TEXT.points, .color = weak,
                         .leading_points = 20.0F},
            kit::TextRun{.text = label.folder ? std::string_view(*label.folder) : std::string_view(), .family = {}, .points = BODY_TEXT.points,
                         .color = weak},
            kit::TextRun{.text = ")", .family = {}, .points = BODY_TEXT.points, .color = weak},
        };
        // Without a folder only the name run is passed, so neither the brackets nor the empty
        // folder text appear.
        const std::size_t shown = label.folder ? runs.size() : 1;
        if (kit::rich_button(std::span(runs.data(), shown), kit::WidgetId::of(i)).clicked) {
            // Sends the stored path, not the shortened label. Without an action to send to, the
            // click still closes the menu.
            if (load_document != nullptr) load_document->send(loading::LoadDocument{recent.files[i].path});
            ImGui::CloseCurrentPopup();
        }
    }
    ImGui::Separator();
    if (kit::button("Clear", kit::WidgetId::named("##clear_recent")).clicked) {
        recent.files.clear();
        recent.dirty = true;
        ImGui::CloseCurrentPopup();
    }
    ImGui::PopStyleVar();
}

void main_menu(UiState& state, const settings::AppSettings& settings, MainMenuCaptures& captures) {
    ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, ImVec2(0.0F, kit::units(4.0F)));
    ImGui::PushStyleVar(ImGuiStyleVar_FramePadding, ImVec2(kit::units(2.0F), kit::units(2.0F)));
    ImGuiWindow* window = ImGui::GetCurrentWindow();
    ImDrawList* draw = ImGui::GetWindowDrawList();
    // Lets the two shortcut rows get a background after their contents are drawn. The split must
    // be merged before this function ends.
    draw->ChannelsSplit(2);
    draw->ChannelsSetCurrent(1);
    const ShortcutRow open = menu_shortcut_row_begin("Open", settings.kb_pick_document);
    const ShortcutRow settings_row = menu_shortcut_row_begin("Settings", settings.kb_toggle_settings);
    if (kit::menu_entry("About", kit::WidgetId::named("##about")).clicked) state.about_open = true;
    if (kit::menu_entry("Logs", kit::WidgetId::named("##logs")).clicked) {
        // Needs a path pointer, a path in it and a callback; if one is absent, the click opens
        // nothing. The double dereference goes through the pointer, then the optional.
        if (captures.log_path != nullptr && captures.log_path->has_value() && captures.show_log_file) {
            captures.show_log_file(**captures.log_path);
        }
    }
    if (ImGui::BeginMenu("Recent")) {
        // Stands in when no list was lent, so the submenu can still be drawn; changes to it vanish
        // with this block.
        settings::RecentFiles none;
        recent_files_menu(captures.recent_files != nullptr ? *captures.recent_files : none, captures.load_document);
        ImGui::EndMenu();
    }
    // Must be read after the last entry is laid out, as CursorMaxPos grows with each item. A start
    // at x = 8 and a furthest right edge at 208 give both rows a width of 200.
    const float width = window->DC.CursorMaxPos.x - window->DC.CursorStartPos.x;
    if (menu_shortcut_row_end(open, width, kit::WidgetId::named("##open_row")).clicked) {
        if (captures.pick_document != nullptr) captures.pick_document->send(loading::PickDocument{});
        ImGui::CloseCurrentPopup();
    }
    if (menu_shortcut_row_end(settings_row, width, kit::WidgetId::named("##settings_row")).clicked) {
        state.settings.open = true;
        ImGui::CloseCurrentPopup();
    }
    draw->ChannelsMerge();
    ImGui::PopStyleVar(2);
}

}  // namespace qx::core::ui
