/*
 * Draws the toolbar's page, history, view, zoom and rotation controls, reading the shown values
 * afresh from the document and the camera on each call. Page controls write doc.requested_page,
 * the rotation field and its menu write the camera transform directly, and the remaining controls
 * send actions. Pages are zero-based inside and one-based in the field, with the request functions
 * converting and clamping between the two. Each control takes its place in the row before it is
 * drawn, and its rectangle is recorded under its ToolbarControl value, so the order of calls is
 * the order on screen.
 */
#include "ui/toolbar/nav_fields.hpp"

#include "qx_gui/kit/editors.hpp"
#include "qx_gui/kit/text.hpp"
#include "ui/toolbar/toolbar_parts.hpp"

#include <fmt/format.h>
#include <imgui_internal.h>

#include <algorithm>
#include <cmath>
#include <limits>

namespace qx::core::ui {

namespace kit = gui::kit;
using namespace toolbar_parts;

namespace {

constexpr ImU32 FIELD_FILL = IM_COL32(60, 60, 60, 255);
constexpr float FIELD_MIN_WIDTH = 40.0F;
constexpr float ROTATE_STEP = 1.5707964F;  // π/2

// Stops at 0, where a plain unsigned subtraction would wrap to the largest value.
std::uint64_t saturating_decrement(std::uint64_t value) { return value == 0 ? 0 : value - 1; }

// A drag-value field of the row with the field fill; its response.
kit::Response field(ToolbarContext& context, ToolbarRow& row, ToolbarControl control, kit::WidgetId id, double& value,
                    const kit::DragValueOptions& options) {
    // The height given to the row is that of a framed ImGui item: one line of text plus the frame
    // padding above and below.
    row.place(ImGui::GetFontSize() + 2 * ImGui::GetStyle().FramePadding.y);
    ImGui::PushStyleColor(ImGuiCol_FrameBg, FIELD_FILL);
    ImGui::PushItemWidth(kit::units(FIELD_MIN_WIDTH));
    // The edited number comes back through value, so a caller reads its own variable once the
    // response says changed. The style colour and item width pushed above are popped straight
    // after, so they affect this field alone.
    const kit::Response response = kit::drag_value(id, value, options);
    ImGui::PopItemWidth();
    ImGui::PopStyleColor();
    record(context, control, response.rect);
    return response;
}

// A plain icon button with a plain text tooltip.
bool plain_button(ToolbarContext& context, ToolbarRow& row, ToolbarControl control, char32_t codepoint,
                  std::string_view tooltip) {
    row.place(icon_button_height());
    // The enum value doubles as the widget id, which keeps the id the same from frame to frame and
    // different for each control.
    const kit::Response response = kit::icon_button(codepoint, kit::WidgetId::of(static_cast<std::uint64_t>(control)));
    kit::item_tooltip(tooltip);
    record(context, control, response.rect);
    return response.clicked;
}

bool enter_held() { return ImGui::IsKeyDown(ImGuiKey_Enter) || ImGui::IsKeyDown(ImGuiKey_KeypadEnter); }

void page_group(ToolbarContext& context, ToolbarRow& row, document::Document& doc) {
    const settings::AppSettings& s = context.settings;
    const std::uint64_t n = doc.page_count();
    if (table_button(context, row, ToolbarControl::PreviousPage, icons::CARET_LEFT, "Previous Page", s.kb_prev_page)) {
        if (auto page = previous_page_request(doc.current_page, n)) doc.requested_page = *page;
    }
    // A local one-based copy for the field: page index 0 is shown as 1. Edits reach the document
    // only through requested_page below.
    double shown = static_cast<double>(doc.current_page) + 1.0;
    // At least 1, so the field's range stays valid (1 to 1) for a document without pages.
    const double last = static_cast<double>(std::max<std::uint64_t>(n, 1));
    // The drag speed grows with the page count: 1440 pages give 2.0, while below about 29 pages
    // the floor of 0.04 applies.
    const kit::Response page = field(context, row, ToolbarControl::PageField, page_field_id(), shown,
                                     kit::DragValueOptions{.min = 1.0, .max = last,
                                                           .speed = std::max(static_cast<double>(n) / 720.0, 0.04),
                                                           .decimals = 0, .suffix = {}, .finite_typed_only = true});
    toolbar_tooltip([&] { keybinding_tooltip("Page", s.kb_jump_to_page); });
    // The focus request uses the same id as the field above, so the two must continue to share
    // page_field_id().
    if (context.actions.jump_to_page != nullptr && context.actions.jump_to_page->take()) {
        kit::request_focus(page_field_id());
    }
    if (page.changed) {
        doc.requested_page = page_field_request(shown, n);
        // A location is saved only if Enter is down in the frame where the value changes, so
        // dragging through pages without Enter adds no save per step.
        if (enter_held()) send_action(context.actions.save_location, SavePageLocationInHistory{});
    }
    if (table_button(context, row, ToolbarControl::NextPage, icons::CARET_RIGHT, "Next Page", s.kb_next_page)) {
        if (auto next = next_page_request(doc.current_page, n)) doc.requested_page = *next;
    }
    row.place(ImGui::GetTextLineHeight());
    // The position is taken before the label is drawn, so the recorded rectangle runs from the row
    // cursor to the label's lower right corner.
    const ImVec2 pos = ImGui::GetCursorScreenPos();
    const std::string count = fmt::format("/ {}", n);
    kit::label(count);
    record(context, ToolbarControl::PageCount, ImRect(pos, ImGui::GetItemRectMax()));
}

void history_and_view_group(ToolbarContext& context, ToolbarRow& row) {
    const settings::AppSettings& s = context.settings;
    ToolbarActions& a = context.actions;
    separator(context, row, ToolbarControl::Separator4);
    // The two-key buttons receive neither the context nor the row, so placing and recording are
    // done here by hand, around each of them.
    row.place(icon_button_height());
    kit::Response back = toolbar_button_two_keys(icons::ARROW_LEFT, "Go Back", s.kb_jump_backward,
                                                 s.kb_jump_backward_secondary, kit::WidgetId::of(static_cast<std::uint64_t>(ToolbarControl::GoBack)));
    record(context, ToolbarControl::GoBack, back.rect);
    if (back.clicked) send_action(a.jump_backward, document::JumpBackward{});
    row.place(icon_button_height());
    kit::Response forward = toolbar_button_two_keys(icons::ARROW_RIGHT, "Go Forward", s.kb_jump_forward,
                                                    s.kb_jump_forward_secondary, kit::WidgetId::of(static_cast<std::uint64_t>(ToolbarControl::GoForward)));
    record(context, ToolbarControl::GoForward, forward.rect);
    if (forward.clicked) send_action(a.jump_forward, document::JumpForward{});
    separator(context, row, ToolbarControl::Separator5);
    if (table_button(context, row, ToolbarControl::Fit, icons::ARROWS_IN, "Fit page to window", s.kb_fit_page)) {
        send_action(a.fit_page, input::FitPage{});
    }
    if (table_button(context, row, ToolbarControl::Fill, icons::ARROWS_OUT, "Fill window with page", s.kb_fill_page)) {
        send_action(a.fill_page, input::FillPage{});
    }
    if (table_button(context, row, ToolbarControl::CenterHorizontally, icons::ARROWS_IN_LINE_HORIZONTAL,
                     "Center Horizontally", s.kb_center_horizontally)) {
        send_action(a.center_horizontally, input::CenterHorizontally{});
    }
    if (table_button(context, row, ToolbarControl::CenterVertically, icons::ARROWS_IN_LINE_VERTICAL, "Center Vertically",
                     s.kb_center_vertically)) {
        send_action(a.center_vertically, input::CenterVertically{});
    }
}

void zoom_group(ToolbarContext& context, ToolbarRow& row) {
    const settings::AppSettings& s = context.settings;
    ToolbarActions& a = context.actions;
    separator(context, row, ToolbarControl::Separator6);
    if (table_button(context, row, ToolbarControl::ZoomOut, icons::MAGNIFYING_GLASS_MINUS, "Zoom Out", s.kb_zoom_out_step)) {
        // The reciprocal of the factor sent by Zoom In, so one click each way cancels out: a step
        // of 1.25 sends 0.8 here and 1.25 there.
        send_action(a.zoom, input::ZoomCamera{1.0F / s.keybindings_zoom_step});
    }
    double shown = current_zoom_percent(context.camera, s);
    // The lower bound of 0.1 percent keeps the zoom factor above zero; there is no upper bound.
    const kit::Response zoom =
        field(context, row, ToolbarControl::ZoomField, kit::WidgetId::named("##zoom_field"), shown,
              kit::DragValueOptions{.min = 0.1, .max = std::numeric_limits<double>::infinity(), .speed = 1.0,
                                    .decimals = 0, .suffix = "%", .finite_typed_only = true});
    kit::item_tooltip("Zoom");
    // The field works in percent and the action takes a factor, so 125 is sent as 1.25.
    if (zoom.changed) send_action(a.set_zoom, input::SetCameraZoom{static_cast<float>(shown / 100.0)});
    // ImGui ties this popup to the item submitted just before it, so the block has to stay
    // directly after the zoom field. The same holds for the rotation menu.
    if (ImGui::BeginPopupContextItem("##zoom_menu")) {
        if (kit::button("100%", kit::WidgetId::named("##zoom_100")).clicked) {
            send_action(a.set_zoom, input::SetCameraZoom{1.0F});
            ImGui::CloseCurrentPopup();
        }
        ImGui::SameLine();
        keybinding_cap(s.kb_set_zoom_100);
        ImGui::EndPopup();
    }
    if (table_button(context, row, ToolbarControl::ZoomIn, icons::MAGNIFYING_GLASS_PLUS, "Zoom In", s.kb_zoom_in_step)) {
        send_action(a.zoom, input::ZoomCamera{s.keybindings_zoom_step});
    }
}

// One row of the rotation menu: a 36 × 20 angle button, then its key cap.
bool rotation_menu_entry(std::string_view text, const settings::Keybinding& keybinding, std::size_t index) {
    const bool clicked = kit::button(text, kit::WidgetId::of(index), ImVec2(36.0F, 20.0F)).clicked;
    ImGui::SameLine();
    keybinding_cap(keybinding);
    return clicked;
}

void rotation_group(ToolbarContext& context, ToolbarRow& row) {
    const settings::AppSettings& s = context.settings;
    // A reference, so assignments below change the camera at once, without an action.
    render::Transform& transform = context.camera.transform;
    separator(context, row, ToolbarControl::Separator7);
    if (plain_button(context, row, ToolbarControl::RotateLeft, icons::ARROW_COUNTER_CLOCKWISE, "Rotate 90° Counterclockwise")) {
        // Both rotate buttons send the same first value; the sign of the second tells the
        // directions apart.
        send_action(context.actions.rotate, input::RotateCamera{ROTATE_STEP, -ROTATE_STEP});
    }
    double shown = current_rotation_degrees(transform);
    const double inf = std::numeric_limits<double>::infinity();
    // The range is open on both sides, so a drag can pass through 0 or 360 without stopping;
    // rotation_from_degrees wraps the result.
    const kit::Response rotation =
        field(context, row, ToolbarControl::RotationField, kit::WidgetId::named("##rotation_field"), shown,
              kit::DragValueOptions{.min = -inf, .max = inf, .speed = 1.0, .decimals = 1, .suffix = "\xC2\xB0",
                                    .trim_zeros = true, .finite_typed_only = true});
    kit::item_tooltip("Rotation");
    if (rotation.changed) transform.rotation = rotation_from_degrees(shown);
    if (ImGui::BeginPopupContextItem("##rotation_menu")) {
        // The order must match ROTATION_MENU_ANGLES, because the clicked entry's index selects the
        // angle stored in the transform.
        const struct {
            std::string_view text;
            const settings::Keybinding& keybinding;
        } entries[] = {{"0\xC2\xB0", s.kb_set_rotation_0},
                       {"90\xC2\xB0", s.kb_set_rotation_90},
                       {"180\xC2\xB0", s.kb_set_rotation_180},
                       {"270\xC2\xB0", s.kb_set_rotation_270}};
        for (std::size_t i = 0; i < 4; ++i) {
            if (rotation_menu_entry(entries[i].text, entries[i].keybinding, i)) {
                transform.rotation = ROTATION_MENU_ANGLES[i];
                ImGui::CloseCurrentPopup();
                break;
            }
        }
        ImGui::EndPopup();
    }
    if (plain_button(context, row, ToolbarControl::RotateRight, icons::ARROW_CLOCKWISE, "Rotate 90° Clockwise")) {
        send_action(context.actions.rotate, input::RotateCamera{ROTATE_STEP, ROTATE_STEP});
    }
}

}  // namespace

kit::WidgetId page_field_id() { return kit::WidgetId::named("##page_field"); }

std::optional<std::uint64_t> previous_page_request(std::uint64_t current_page, std::uint64_t n) {
    if (n == 0) return std::nullopt;
    // On the first page the request stays at 0. The clamp matters when current_page lies beyond
    // the end: page 9 of a 5-page document gives min(8, 4) = 4.
    return std::min(saturating_decrement(current_page), n - 1);
}

std::optional<std::uint64_t> next_page_request(std::uint64_t current_page, std::uint64_t n) {
    if (n == 0) return std::nullopt;
    // The largest value is left as it is, since adding 1 would wrap to page 0. On the last page,
    // index 4 of 5, the result is min(5, 4) = 4, so the page stays put.
    return std::min(current_page == UINT64_MAX ? current_page : current_page + 1, n - 1);
}

std::uint64_t page_field_request(double shown, std::uint64_t n) {
    const double whole = std::trunc(shown);
    // Values below 1, and NaN, become 0. The cap of 1.8e19 lies just under 2^64 (about 1.845e19),
    // which keeps the conversion to an integer defined for huge or infinite input.
    const std::uint64_t page = whole >= 1.0 ? static_cast<std::uint64_t>(std::min(whole, 1.8e19)) : 0;
    // Turns the one-based number into an index and clamps it: 3.7 in a 10-page document is cut to
    // 3 and gives index 2, and 50 gives 9. With no pages the result is 0.
    return std::min(saturating_decrement(page), saturating_decrement(n));
}

float rotation_from_degrees(double degrees) {
    // fmod keeps the sign of its input, so negative angles need a turn added: -90 becomes 270, or
    // about 4.712 radians, and 450 becomes 90.
    float r = std::fmod(static_cast<float>(degrees), 360.0F);
    if (r < 0.0F) r += 360.0F;
    return r * 0.017453292F;
}

void draw_navigation_group(ToolbarContext& context, ToolbarRow& row) {
    // The document must be present here, as it is dereferenced without a test; the other three
    // groups do not use it.
    page_group(context, row, *context.document);
    history_and_view_group(context, row);
    zoom_group(context, row);
    rotation_group(context, row);
}

}  // namespace qx::core::ui
