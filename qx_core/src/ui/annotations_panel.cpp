/*
 * Draws the annotations side panel and holds the selection, stepping and visibility operations
 * behind it. Two segment trees in the Document drive it: annotation_counts numbers the annotations
 * by page, and annotation_row_counts numbers the list rows, where each page's first row is its
 * heading. Each frame draws the buttons and count line, handles keys if the list has focus, then
 * draws the rows in view and last applies the hover and click they reported. Changes are passed on
 * by setting dirty flags on the Document, so code that alters selection, hover or visibility must
 * also call the matching mark function.
 */
#include "ui/annotations_panel.hpp"

#include "qx_gui/kit/editors.hpp"
#include "qx_gui/kit/text.hpp"
#include "qx_gui/kit/widget.hpp"
#include "ui/find_panel.hpp"
#include "ui/panel_heading.hpp"
#include "utils/virtual_list.hpp"

#include <algorithm>
#include <cmath>
#include <fmt/format.h>

namespace qx::core::ui {

namespace kit = gui::kit;
using document::AnnotationAddress;
using document::Document;

namespace {

constexpr ImU32 PAGE_HEADING_COLOR = IM_COL32(220, 220, 220, 255);

// For a change of the selected or hovered annotation. Visibility changes go through
// mark_visibility_changed, which sets a different group of flags.
void mark_changed(Document& doc) {
    doc.outline_dirty = true;
    doc.outline_mesh_dirty = true;
    doc.highlight_rends_dirty = true;
}

void mark_visibility_changed(Document& doc) {
    doc.selection_dirty = true;
    doc.highlight_meshes_dirty = true;
    doc.draw_lists_dirty = true;
    doc.highlight_rends_dirty = true;
}

// Gives null for a page out of range, a page whose annotations have not arrived, or an index past
// its records. The pointer leads into the Document's own records, so use it at once and do not
// keep it across changes to them.
const document::AnnotationRecord* record_at(const Document& doc, AnnotationAddress address) {
    if (address.page >= doc.page_annotations.size() || !doc.page_annotations[address.page]) return nullptr;
    const auto& records = doc.page_annotations[address.page]->records;
    return address.index < records.size() ? &records[address.index] : nullptr;
}

// The annotation's visibility slot, when it names one.
std::optional<std::size_t> visibility_slot(const Document& doc, const document::AnnotationRecord& record) {
    const std::uint64_t slot = document::annotation_index(record.id);
    // A record whose id is not an annotation reference, or whose slot lies past the visibility
    // list, has no slot: its row shows no checkbox and Space does nothing to it.
    if (!document::is_annotation_ref(record.id) || slot >= doc.annotation_visibility.size()) return std::nullopt;
    return static_cast<std::size_t>(slot);
}

// The number of items in one segment, as the difference of two prefix sums. With counts 3, 0 and
// 2, segment 0 gives 3 - 0 = 3; the last segment has no following prefix, so it uses the total: 5
// - 3 = 2.
std::uint64_t segment_count(const utils::SegmentsTree& tree, std::size_t segment) {
    const std::uint64_t end = segment + 1 < tree.len() ? tree.prefix(segment + 1) : tree.total();
    return end - tree.prefix(segment);
}

// Puts half the spacing above the line and half below. The colour is pushed and popped under the
// same condition, which keeps ImGui's style stack balanced.
void section_separator(float spacing_points, std::optional<ImU32> color = std::nullopt) {
    ImGui::Dummy(ImVec2(0.0F, kit::units(spacing_points / 2)));
    if (color) ImGui::PushStyleColor(ImGuiCol_Separator, *color);
    ImGui::Separator();
    if (color) ImGui::PopStyleColor();
    ImGui::Dummy(ImVec2(0.0F, kit::units(spacing_points / 2)));
}

}  // namespace

bool all_annotations_in(const Document& doc) {
    // Without the first test, a document whose page count is still 0 would pass as complete, since
    // 0 equals 0.
    return doc.page_count() > 0 && doc.annotated_pages == doc.page_count();
}

std::string annotation_count_text(const Document& doc) {
    const std::uint64_t total = doc.annotation_counts.total();
    if (doc.selected_annotation && doc.selected_annotation->page < doc.annotation_counts.len()) {
        // The prefix counts the annotations on earlier pages. With counts 3, 0 and 2 and the
        // second annotation of the third page selected, the number is 3 + 1 + 1 = 5, shown as
        // "Annotation: 5 / 5".
        const std::uint64_t number = doc.annotation_counts.prefix(doc.selected_annotation->page) + doc.selected_annotation->index + 1;
        return fmt::format("Annotation: {} / {}", number, total);
    }
    return fmt::format("Annotations: {}", total);
}

std::optional<AnnotationAddress> step_annotation(const Document& doc, bool forward) {
    // The total is checked first because the searches for a nonempty page below need at least one
    // to exist.
    if (!doc.selected_annotation || doc.annotation_counts.total() == 0) return std::nullopt;
    const auto& tree = doc.annotation_counts;
    AnnotationAddress at = *doc.selected_annotation;
    if (at.page >= tree.len()) return std::nullopt;
    if (forward) {
        ++at.index;
        // With counts 3, 0 and 2, a step on from index 2 of page 0 makes the index 3, which is
        // past the end, so it moves to page 2, index 0.
        if (at.index >= segment_count(tree, at.page)) {
            at.page = tree.next_nonempty(at.page);
            at.index = 0;
        }
    } else {
        if (at.index == 0) {
            at.page = tree.prev_nonempty(at.page);
            // Set to one past the page's last annotation, so the shared decrement below lands on
            // the last one. It also keeps the unsigned index from going below zero.
            at.index = segment_count(tree, at.page);
        }
        --at.index;
    }
    return at;
}

void select_annotation(Document& doc, AnnotationAddress address, const settings::AppSettings& settings,
                       utils::Action<input::FitRect>* fit) {
    if (address.page < doc.annotation_row_counts.len()) {
        // The 1 skips the page's heading row. With row counts 4 and 3, the first annotation of the
        // second page is row 4 + 0 + 1 = 5.
        doc.annotation_rows.request_scroll(doc.annotation_row_counts.prefix(address.page) + address.index + 1,
                                           utils::ScrollAlign::Visible);
    }
    // Only the dirty flags depend on the selection changing; choosing the same annotation again
    // still scrolls to it, requests its page and fits the camera.
    if (doc.selected_annotation != address) {
        doc.selected_annotation = address;
        mark_changed(doc);
    }
    // The test for pages guards the subtraction, which would wrap round for an empty document.
    if (doc.page_count() > 0) doc.requested_page = std::min(address.page, doc.page_count() - 1);
    const document::AnnotationRecord* record = record_at(doc, address);
    // The record may not have arrived yet; the selection then stands, but the camera is not sent
    // anywhere.
    if (record != nullptr && record->has_bounds != 0 && fit != nullptr) {
        fit->send(input::FitRect{.rect = record->rect,
                                 .margin = settings.annotations_selection_margin,
                                 .maintain_rotation = settings.annotations_selection_maintain_rotation,
                                 .maintain_zoom = settings.annotations_selection_maintain_zoom,
                                 .horizontal = settings.annotations_selection_horizontal_centering,
                                 .vertical = settings.annotations_selection_vertical_centering});
    }
}

void set_all_annotations_visible(Document& doc, bool visible) {
    doc.annotations_visible = visible;
    std::fill(doc.annotation_visibility.begin(), doc.annotation_visibility.end(), visible);
    mark_visibility_changed(doc);
}

namespace {

// What the rows report while the list is being drawn. It is applied only after the list is done,
// so the selection and the scroll request do not change in the middle of drawing.
struct RowEvents {
    std::optional<AnnotationAddress> hovered;
    std::optional<AnnotationAddress> clicked;
};

void annotation_row(Document& doc, std::uint64_t row, RowEvents& events) {
    // Offset 0 within a page's segment is the heading, and offset k is the annotation with index k
    // - 1.
    const auto [page, offset] = doc.annotation_row_counts.find(row);
    if (offset == 0) {
        section_separator(6.0F, PAGE_HEADING_COLOR);
        ImGui::PushStyleColor(ImGuiCol_Text, PAGE_HEADING_COLOR);
        ImGui::SetWindowFontScale(16.0F / 14.0F);
        kit::label(fmt::format("Page {}", page + 1));
        // The font scale belongs to the window and has no stack to pop, so it must be set back by
        // hand or later rows would be drawn larger.
        ImGui::SetWindowFontScale(1.0F);
        ImGui::PopStyleColor();
        section_separator(6.0F, PAGE_HEADING_COLOR);
        return;
    }
    const AnnotationAddress address{page, offset - 1};
    const document::AnnotationRecord* record = record_at(doc, address);
    if (record == nullptr) return;
    ImGui::Dummy(ImVec2(kit::units(4.0F), 0.0F));
    ImGui::SameLine();
    if (const auto slot = visibility_slot(doc, *record)) {
        // The checkbox works on a copy, which is written back only when it was toggled.
        bool visible = doc.annotation_visibility[*slot];
        if (ImGui::Checkbox("##visible", &visible)) {
            doc.annotation_visibility[*slot] = visible;
            mark_visibility_changed(doc);
        }
        ImGui::SameLine();
    }
    std::string text;
    if (!record->author.text.empty()) text = record->author.text + "\n";
    // Without contents, the kind's name stands in, drawn in the disabled text colour to tell it
    // from real contents. An author, if there is one, goes on a line above in either case.
    const bool named_by_kind = record->contents.text.empty();
    text += named_by_kind ? std::string(annotation_kind_name(record->kind)) : record->contents.text;
    const bool selected = doc.selected_annotation == address;
    if (named_by_kind) ImGui::PushStyleColor(ImGuiCol_Text, ImGui::GetStyleColorVec4(ImGuiCol_TextDisabled));
    const kit::Response response = kit::selectable(text, kit::WidgetId::of(address.index), selected);
    if (named_by_kind) ImGui::PopStyleColor();
    if (response.hovered) events.hovered = address;
    if (response.clicked) events.clicked = address;
}

bool plain_key_pressed(ImGuiKey key, bool repeat) {
    // Requires that no modifier is held, so Ctrl+Down, for instance, does not step the selection.
    return ImGui::GetIO().KeyMods == ImGuiMod_None && ImGui::IsKeyPressed(key, repeat);
}

}  // namespace

void annotations_panel_ui(AnnotationsPanelContext& context) {
    Document& doc = context.doc;
    panel_heading("Annotations", context.open);
    section_separator(6.0F);
    if (kit::button("Show All", kit::WidgetId::named("show_all_annotations")).clicked) set_all_annotations_visible(doc, true);
    ImGui::SameLine();
    if (kit::button("Hide All", kit::WidgetId::named("hide_all_annotations")).clicked) set_all_annotations_visible(doc, false);
    const bool all_in = all_annotations_in(doc);
    // With no annotations so far, the panel ends here, before any list or key handling. While
    // pages are still missing, it asks for continuous updates so that the spinner keeps turning.
    if (doc.annotation_counts.total() == 0) {
        section_separator(6.0F);
        ImGui::Dummy(ImVec2(0.0F, kit::units(4.0F)));
        if (all_in) {
            kit::label("No Annotations");
        } else {
            // The font height expressed in kit units; the lower bound keeps the division from
            // being by zero.
            kit::spinner(ImGui::GetFontSize() / std::max(kit::units(1.0F), 1e-6F));
            if (context.updates != nullptr) context.updates->continuous = true;
        }
        return;
    }
    kit::label(annotation_count_text(doc));
    if (!all_in) {
        ImGui::SameLine();
        kit::spinner(ImGui::GetFontSize() / std::max(kit::units(1.0F), 1e-6F));
    }
    section_separator(6.0F);

    const kit::WidgetId list_id = kit::WidgetId::named("annotation_list");
    // The second test still counts the list as focused in the frame where Escape is pressed, so
    // the Escape below can close the panel.
    const bool focused = kit::has_focus(list_id) || keep_list_focus_on_escape(list_id);
    if (context.reveal) doc.annotation_rows.request_scroll(context.reveal->row, utils::ScrollAlign::Top);
    if (focused) {
        if (plain_key_pressed(ImGuiKey_Escape, false)) context.open = false;
        if (plain_key_pressed(ImGuiKey_Space, false) && doc.selected_annotation) {
            if (const auto* record = record_at(doc, *doc.selected_annotation)) {
                if (const auto slot = visibility_slot(doc, *record)) {
                    doc.annotation_visibility[*slot] = !doc.annotation_visibility[*slot];
                    mark_visibility_changed(doc);
                }
            }
        }
        const bool forward = plain_key_pressed(ImGuiKey_DownArrow, true) || plain_key_pressed(ImGuiKey_RightArrow, true);
        const bool backward = plain_key_pressed(ImGuiKey_UpArrow, true) || plain_key_pressed(ImGuiKey_LeftArrow, true);
        // Opposite arrows pressed in the same frame cancel out, and no arrow at all also leaves
        // both equal.
        if (forward != backward) {
            if (const auto next = step_annotation(doc, forward)) select_annotation(doc, *next, context.settings, context.fit);
        }
        // The list's keys are claimed from the keybindings only while the list is focused, so
        // elsewhere the arrows keep their usual bindings.
        if (context.mask != nullptr) take_list_keys(*context.mask);
    }

    const ImVec2 avail = ImGui::GetContentRegionAvail();
    const ImVec2 origin = ImGui::GetCursorScreenPos();
    const ImRect region(kit::snap(origin), kit::snap(ImVec2(origin.x + avail.x, origin.y + avail.y)));
    const float inset = kit::units(4.0F);
    ImGui::GetWindowDrawList()->AddRect(region.Min, ImVec2(region.Max.x, region.Max.y - inset),
                                        ImGui::GetColorU32(focused ? ImGuiCol_NavHighlight : ImGuiCol_Border),
                                        ImGui::GetStyle().FrameRounding);
    ImGui::SetCursorScreenPos(ImVec2(region.Min.x + inset, region.Min.y + inset));
    RowEvents events;
    const bool more = utils::virtual_list_show(
        doc.annotation_rows, "##annotation_rows",
        ImVec2(std::max(region.GetWidth() - 2 * inset, 1.0F), std::max(region.GetHeight() - 2 * inset, 1.0F)),
        doc.annotation_row_counts.total(), [&](std::uint64_t row) { annotation_row(doc, row, events); });
    if (more && context.updates != nullptr) context.updates->continuous = true;
    // Compared once after all rows, so moving from one row to another is a single change, and
    // leaving the rows clears the hover.
    if (events.hovered != doc.hovered_annotation) {
        doc.hovered_annotation = events.hovered;
        mark_changed(doc);
    }
    if (events.clicked) {
        // Gives the list the keyboard focus, so the arrow keys step on from the clicked row.
        kit::hold_focus(list_id);
        select_annotation(doc, *events.clicked, context.settings, context.fit);
    }
}

}  // namespace qx::core::ui
