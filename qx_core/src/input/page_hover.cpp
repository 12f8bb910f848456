/*
 * Resolves one world point per frame to a single target: hover_and_click asks for an annotation,
 * then for a link, and returns at the first one it handles, so a click on empty space is what
 * remains at the end. Tooltips and cursor icons are shown at once, while clicks on a target leave
 * through the actions and the opener in HoverOutput. Only the selections are changed directly in
 * the Document. link_text serves both the tooltip and the copy request, so the two agree on a
 * link's wording.
 */
#include "input/page_hover.hpp"

#include "document/page_lookups.hpp"
#include "document/selection.hpp"
#include "qx_gui/kit/text.hpp"
#include "ui/annotations_panel.hpp"

#include <fmt/format.h>
#include <imgui.h>

#include <variant>

namespace qx::core::input {
namespace {

constexpr float TOOLTIP_POINTS = 14.0F;

// The toolkit's tooltip at the pointer, only while the toolkit knows where the pointer is.
template <class Draw>
void pointer_tooltip(gui::GuiContext& gui, Draw&& draw) {
    // ImGui's functions act on its current context and a tooltip needs a frame in progress, so the
    // frame check and make_current come before the first ImGui call.
    if (!gui.in_frame()) return;
    gui.make_current();
    if (!ImGui::IsMousePosValid()) return;
    ImGui::BeginTooltip();
    draw();
    ImGui::EndTooltip();
}

void annotation_tooltip(gui::GuiContext& gui, const document::AnnotationRecord& record) {
    pointer_tooltip(gui, [&] {
        const std::string& contents = record.contents.text;
        gui::kit::TextRun run{.text = contents, .family = {}, .points = TOOLTIP_POINTS};
        // An annotation without text still gets a tooltip: the name of its kind, dimmed and italic
        // so that it does not read as contents.
        if (contents.empty()) {
            run.text = ui::annotation_kind_name(record.kind);
            run.color = ImGui::GetColorU32(ImGuiCol_TextDisabled);
            run.italic = true;
        } else {
            run.color = ImGui::GetColorU32(ImGuiCol_Text);
        }
        gui::kit::rich_text(std::span<const gui::kit::TextRun>(&run, 1));
    });
}

// Without a button state nothing counts as released, so the pass then only hovers.
bool left_released(const HoverInput& input) {
    return input.buttons != nullptr && input.buttons->just_released(shell::MouseButton::left());
}

}  // namespace

void set_cursor_icon(gui::GuiContext& gui, gui::GuiCursor icon) { gui.set_cursor(icon); }

std::string link_text(const document::LinkRecord& link) {
    if (const auto* uri = std::get_if<std::string>(&link.target)) return *uri;
    // Target pages count from 0: a destination with page 4 reads "Page 5".
    return fmt::format("Page {}", std::get<document::PageDestination>(link.target).page + 1);
}

void hover_and_click(gui::GuiContext& gui, document::Document& document, const settings::AppSettings& settings,
                     const HoverInput& input, const HoverOutput& output) {
    if (!document.page_complete(document.current_page)) return;
    if (input.left_was_dragging || input.right_was_dragging) return;
    const std::array<float, 2> w{input.world.x, input.world.y};
    const bool clicked = left_released(input);

    const bool popups = !settings.annotations_disable_popups;
    const bool clicks = !settings.annotations_disable_clicks;
    if (popups || clicks) {
        if (const auto hit = document::topmost_annotation_at(document, w)) {
            if (popups) {
                annotation_tooltip(gui, *hit->record);
                set_cursor_icon(gui, gui::GuiCursor::Help);
                // With clicks off the Help icon stays and a release here does nothing, neither
                // following a link underneath nor clearing a selection. With clicks on, the Hand
                // stored next replaces Help, because the last icon of a frame shows.
                if (!clicks) return;
            }
            set_cursor_icon(gui, gui::GuiCursor::Hand);
            if (clicked) {
                output.reveal_annotation.send({hit->address.page, hit->address.index});
                document::clear_text_selection(document);
            }
            return;
        }
    }

    // Switched-off links are left out of the lookup itself, so a release over one, with no other
    // link there, ends in the empty-space branch below.
    if (const document::LinkRecord* link = document::topmost_item_at(
            document, w, settings.disable_external_links, settings.disable_internal_links)) {
        set_cursor_icon(gui, gui::GuiCursor::Hand);
        const std::string text = link_text(*link);
        pointer_tooltip(gui, [&] { ImGui::TextUnformatted(text.data(), text.data() + text.size()); });
        if (clicked) {
            if (const auto* uri = std::get_if<std::string>(&link->target)) {
                output.open_external_link(*uri, settings.disable_external_links);
            } else {
                const auto& destination = std::get<document::PageDestination>(link->target);
                output.fit_link_target.send({destination.page, destination});
            }
        }
        return;
    }

    if (clicked) {
        document::clear_selected_annotation(document);
        document::clear_text_selection(document);
    }
}

void request_copy_menu(utils::Action<ui::ShowCopyContextMenu>& show, document::Document& document,
                       bool disable_external_links, bool disable_internal_links, Vec2 world) {
    // The request carries its own string, not a pointer to the link's record.
    std::optional<std::string> link;
    if (const document::LinkRecord* found =
            document::topmost_item_at(document, {world.x, world.y}, disable_external_links, disable_internal_links)) {
        link = link_text(*found);
    }
    show.send({document::selected_text(document), std::move(link)});
}

}  // namespace qx::core::input
