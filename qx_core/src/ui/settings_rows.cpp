/*
 * Draws the parts of a settings row and the editors that go in its middle cell. `setting_row`
 * calls `begin_row`, the editor, `begin_row_end`, the row-end pair and `end_row` in that order,
 * and the id and item-width pushes made along the way are popped in the same order of steps.
 * Editors work on a copy or directly on the live field and write it when the widget reports a
 * change or a stored value has to be clamped. Between `begin_row` and `end_row`, `recorded_row`
 * points at the layout entry that receives the widgets' rectangles; without a layout it is null
 * and recording is skipped.
 */
#include "ui/settings_rows.hpp"

#include "qx_gui/kit/text.hpp"
#include "utils/saturating.hpp"

#include <algorithm>
#include <cmath>

namespace qx::core::ui {

namespace kit = gui::kit;

namespace {

constexpr char32_t SELECT_ICON = 0xE1DC;
constexpr char32_t PAN_ICON = 0xE0A4;
constexpr float EDITOR_WIDTH_POINTS = 180.0F;

// The row being drawn, while the panel's layout is recorded.
SettingRowPlace* recorded_row = nullptr;

// Reads the rectangle of the last submitted item, so it has to run right after the widget and
// before a tooltip or another item replaces it.
void note_editor_item() {
    if (recorded_row != nullptr) recorded_row->editor.push_back(ImGui::GetCurrentContext()->LastItemData.Rect);
}

// `place` selects which slot of the recorded row gets the rectangle, so discard and reset share
// this code.
kit::Response row_end_button(char32_t icon, std::string_view name, std::string_view hover, bool enabled,
                             WidgetPlace SettingRowPlace::*place) {
    kit::begin_disabled(!enabled);
    const kit::Response response = kit::icon_button(icon, kit::WidgetId::named(name));
    // A disabled item normally reports no hover; the flag lets a greyed-out button still explain
    // itself.
    if (ImGui::IsItemHovered(ImGuiHoveredFlags_AllowWhenDisabled | ImGuiHoveredFlags_DelayNormal)) kit::tooltip_text(hover);
    kit::end_disabled();
    if (recorded_row != nullptr) recorded_row->*place = WidgetPlace{response.rect, enabled};
    return response;
}

// The decimals a float shows: enough for the drag speed, more while the value needs them.
int float_decimals(double value, double speed) {
    // A speed of 0.01 gives 2 decimals, 0.25 gives 1 and 1.0 gives 0. The speed must be above 0
    // for the logarithm to be usable.
    int decimals = std::max(0, static_cast<int>(std::ceil(-std::log10(speed))));
    // With speed 1.0 the value 0.125 fails at 0, 1 and 2 decimals and stops at 3. The tolerance
    // hides float noise: 0.1F widened to double still needs just one decimal.
    for (; decimals < 6; ++decimals) {
        const double scale = std::pow(10.0, decimals);
        if (std::abs(std::round(value * scale) / scale - value) <= 1e-6 * std::max(1.0, std::abs(value))) break;
    }
    return decimals;
}

template <class T>
void integer_field_of(T& value, IntegerFieldOptions options) {
    // Capping the top at the type's own maximum lets the final cast back to `T` keep the value.
    options.max = std::min<std::uint64_t>(options.max, std::numeric_limits<T>::max());
    bool changed = false;
    std::uint64_t current = value;
    // Compared as integers because a double cannot hold large counts exactly. The correction is
    // stored even if the user touches nothing.
    if (current < options.min || current > options.max) {  // stored values out of range, exactly
        current = std::clamp(current, options.min, options.max);
        changed = true;
    }
    // A drag moves by fractions of a step; they add up in the toolkit's memory while held.
    ImGuiStorage* storage = ImGui::GetStateStorage();
    // The id is made inside the row's id scope, so each row keeps its own remainder.
    const ImGuiID rest_key = ImGui::GetID("##drag_rest");
    float rest = storage->GetFloat(rest_key, 0.0F);
    double edited = static_cast<double>(current);
    const kit::Response response =
        kit::drag_value(kit::WidgetId::named("##value"), edited,
                        kit::DragValueOptions{.min = static_cast<double>(options.min),
                                              .max = static_cast<double>(options.max),
                                              .speed = options.speed,
                                              .decimals = 0,
                                              .suffix = options.suffix,
                                              .clamp_on_draw = false,
                                              .apply_while_typing = options.apply_while_typing});
    note_editor_item();
    if (response.changed) {
        double target = edited;
        // An end of the range is taken as it is. With a remainder of -0.3, a drag from 255 to a
        // top of 256 would otherwise give 0.7 and stay at 255.
        const bool at_end = edited <= static_cast<double>(options.min) || edited >= static_cast<double>(options.max);
        if (response.held && !at_end) {
            // From 10 with a remainder of 0.3, a drag to 10.4 moves 0.7: the value stays 10 and
            // 0.7 is kept. The next frame's 10.4 makes 1.1, so the value becomes 11 and about 0.1
            // remains.
            const double moved = edited - static_cast<double>(current) + rest;
            const double whole = std::trunc(moved);
            rest = static_cast<float>(moved - whole);
            target = static_cast<double>(current) + whole;
        }
        // Clamped again as integers, since the double range can be rounded: `ITEM_COUNT_MAX`
        // becomes 9223372036854775808 as a double, one too many.
        current = std::clamp(utils::saturating_truncate<std::uint64_t>(target), options.min, options.max);
        changed = true;
    }
    // Cleared on release, so a new drag does not start with the leftover of the last one.
    storage->SetFloat(rest_key, response.held ? rest : 0.0F);
    if (changed) value = static_cast<T>(current);
}

}  // namespace

// Gives null for a key that was not recorded. The pointer goes into `rows`, so adding a row can
// invalidate it.
const SettingRowPlace* SettingsPanelLayout::row(std::string_view key) const {
    auto it = std::find_if(rows.begin(), rows.end(), [&](const SettingRowPlace& r) { return r.key == key; });
    return it == rows.end() ? nullptr : &*it;
}

void settings_section_grid(std::string_view id_string, const std::function<void()>& rows) {
    // Extends the window's measured content to the right edge of the available width, even if the
    // grid itself is narrower.
    ImGui::GetCurrentWindow()->DC.CursorMaxPos.x =
        std::max(ImGui::GetCurrentWindow()->DC.CursorMaxPos.x, ImGui::GetCursorScreenPos().x + ImGui::GetContentRegionAvail().x);
    // The three columns are title, editor and row-end pair. The style's spacing is divided by the
    // scale to be in the same unit as 40.0F.
    if (kit::begin_striped_grid(kit::WidgetId::named(id_string), 3, ImVec2(40.0F, ImGui::GetStyle().ItemSpacing.y / kit::units(1.0F)))) {
        rows();
        kit::end_striped_grid();
    }
}

kit::Response discard_changes_button(bool enabled) {
    return row_end_button(DISCARD_ICON, "##discard", "Discard changes", enabled, &SettingRowPlace::discard);
}

kit::Response reset_to_default_button(bool enabled) {
    return row_end_button(RESET_ICON, "##reset", "Reset to default value", enabled, &SettingRowPlace::reset);
}

// The pair works in sequence: with live 3 and both saved and default 5, a click on discard sets 5,
// and reset is already drawn disabled in that frame.
void setting_row_end(bool& live, const bool& saved, const bool& fallback) { detail::row_end_pair(live, saved, fallback); }
void setting_row_end(std::uint32_t& live, const std::uint32_t& saved, const std::uint32_t& fallback) {
    detail::row_end_pair(live, saved, fallback);
}
void setting_row_end(std::uint64_t& live, const std::uint64_t& saved, const std::uint64_t& fallback) {
    detail::row_end_pair(live, saved, fallback);
}
void setting_row_end(float& live, const float& saved, const float& fallback) { detail::row_end_pair(live, saved, fallback); }
void setting_row_end(settings::Srgb& live, const settings::Srgb& saved, const settings::Srgb& fallback) {
    detail::row_end_pair(live, saved, fallback);
}
void setting_row_end(settings::Keybinding& live, const settings::Keybinding& saved, const settings::Keybinding& fallback) {
    detail::row_end_pair(live, saved, fallback);
}
void setting_row_end(settings::Srgba& live, const settings::Srgba& saved, const settings::Srgba& fallback) {
    detail::row_end_pair(live, saved, fallback);
}

// ---- editors -----------------------------------------------------------------------------------

void checkbox_editor(bool& value) {
    ImGui::Checkbox("##check", &value);
    note_editor_item();
}

void float_field(float& value, const FloatFieldOptions& options) {
    double edited = value;
    const double min = options.min;
    const double max = options.max;
    // A non-finite value is measured as 0, so its decimals follow from the speed alone.
    const kit::Response response =
        kit::drag_value(kit::WidgetId::named("##value"), edited,
                        kit::DragValueOptions{.min = min,
                                              .max = max,
                                              .speed = options.speed,
                                              .decimals = float_decimals(std::isfinite(edited) ? edited : 0.0, options.speed),
                                              .suffix = options.suffix,
                                              .clamp_on_draw = true,
                                              .apply_while_typing = true});
    note_editor_item();
    if (response.changed) value = std::clamp(static_cast<float>(edited), options.min, options.max);
}

void integer_field(std::uint64_t& value, const IntegerFieldOptions& options) { integer_field_of(value, options); }
void integer_field(std::uint32_t& value, const IntegerFieldOptions& options) { integer_field_of(value, options); }

// The top is the largest signed 64-bit number; a larger stored count is lowered to it when the row
// is drawn.
void item_count_field(std::uint64_t& value) { integer_field(value, {.min = 0, .max = ITEM_COUNT_MAX, .speed = 0.25, .suffix = {}}); }

void slider_editor(float& value, float min, float max, bool logarithmic) {
    kit::slider(kit::WidgetId::named("##slider"), value, min, max, logarithmic);
    note_editor_item();
}

float margin_percent(float fraction) { return fraction * 100.0F; }
// 25 becomes 0.25, and 100 is held at 0.99. A NaN would pass through the clamp, so `margin_slider`
// replaces it first.
float margin_fraction(float percent) { return std::clamp(percent / 100.0F, 0.0F, 0.99F); }

void margin_slider(float& fraction) {
    float shown = margin_percent(fraction);
    const float before = shown;
    ImGui::PushID("##margin");
    // The clamp flag also covers values typed into the slider.
    bool changed = ImGui::SliderFloat("##slider", &shown, 0.0F, 99.0F, "%.0f%%", ImGuiSliderFlags_AlwaysClamp);
    ImGui::PopID();
    note_editor_item();
    // The slider clamps what it shows, stored values included.
    shown = std::clamp(std::isnan(shown) ? 0.0F : shown, 0.0F, 99.0F);
    // A stored 1.2 shows as 120, is cut to 99 and stored as 0.99. The negated comparison also
    // catches a stored NaN, which becomes 0. An untouched valid fraction is not rewritten, so
    // rounding cannot make it differ from the saved one.
    changed = changed || !(shown == before);
    if (changed) fraction = margin_fraction(shown);
}

void color_editor(settings::Srgb& color) {
    // The picker edits plain bytes; the colour is rebuilt from them only after a reported change.
    std::uint8_t channels[3] = {color.red, color.green, color.blue};
    if (kit::color_button_rgb(kit::WidgetId::named("##color"), channels).changed) {
        color = settings::Srgb{channels[0], channels[1], channels[2]};
    }
    note_editor_item();
}

void color_editor(settings::Srgba& color) {
    std::uint8_t channels[4] = {color.red, color.green, color.blue, color.alpha};
    if (kit::color_button_rgba(kit::WidgetId::named("##color"), channels).changed) {
        color = settings::Srgba{channels[0], channels[1], channels[2], channels[3]};
    }
    note_editor_item();
}

void mouse_mode_selector(settings::MouseMode& mode) {
    struct ModeButton {
        settings::MouseMode mode;
        char32_t icon;
        std::string_view name;
    };
    constexpr ModeButton BUTTONS[]{{settings::MouseMode::Select, SELECT_ICON, "Select Mode"},
                                   {settings::MouseMode::Pan, PAN_ICON, "Pan Mode"}};
    for (std::size_t i = 0; i < std::size(BUTTONS); ++i) {
        const ModeButton& button = BUTTONS[i];
        if (i > 0) ImGui::SameLine();
        // Decided before the button is drawn, so the style push and pop agree; a click takes
        // effect on the highlight afterwards.
        const bool selected = mode == button.mode;
        if (selected) ImGui::PushStyleColor(ImGuiCol_Button, ImGui::GetColorU32(ImGuiCol_Header));
        const kit::Response response = kit::icon_button(button.icon, kit::WidgetId::of(i));
        if (selected) ImGui::PopStyleColor();
        note_editor_item();
        if (response.hovered) kit::tooltip_text(button.name);
        if (response.clicked) mode = button.mode;
    }
}

// ---- the row -----------------------------------------------------------------------------------

namespace detail {

const settings::AppSettings& default_settings() {
    // Built on the first call and kept, so references to its fields stay valid.
    static const settings::AppSettings defaults{};
    return defaults;
}

void begin_row(SectionContext& section, std::string_view key, std::string_view title, std::string_view description) {
    // The key's end is passed too, as a string view need not be null-terminated. `end_row` pops
    // this id.
    ImGui::PushID(key.data(), key.data() + key.size());
    if (section.layout != nullptr) {
        section.layout->rows.push_back(SettingRowPlace{.key = std::string(key), .label = {}, .editor = {}, .shown = {}, .discard = {}, .reset = {}});
        // Valid until the next row is added, which may move the vector's storage; `end_row` clears
        // it before that.
        recorded_row = &section.layout->rows.back();
    } else {
        recorded_row = nullptr;
    }
    ImGui::TableNextRow();
    ImGui::TableNextColumn();
    ImGui::AlignTextToFramePadding();
    kit::label(title);
    if (recorded_row != nullptr) recorded_row->label = ImGui::GetCurrentContext()->LastItemData.Rect;
    if (section.gui != nullptr && ImGui::IsItemHovered()) section.gui->set_cursor(gui::GuiCursor::Help);
    kit::item_tooltip(description);
    ImGui::TableNextColumn();
    // Popped by `begin_row_end` before the column changes, so the width applies to the editor's
    // cell.
    ImGui::PushItemWidth(kit::units(EDITOR_WIDTH_POINTS));
}

void begin_row_end() {
    ImGui::PopItemWidth();
    ImGui::TableNextColumn();
}

void end_row() {
    recorded_row = nullptr;
    ImGui::PopID();
}

void note_editor(const ImRect& rect, std::string_view shown) {
    if (recorded_row == nullptr) return;
    recorded_row->editor.push_back(rect);
    recorded_row->shown = shown;
}

bool begin_choice_combo(std::string_view shown) {
    const ImVec2 pos = ImGui::GetCursorScreenPos();
    // Worked out before the combo is drawn, because an open combo makes its popup the current
    // window and the last item is no longer the box.
    note_editor(ImRect(pos, ImVec2(pos.x + ImGui::CalcItemWidth(), pos.y + ImGui::GetFrameHeight())), shown);
    return kit::begin_combo(kit::WidgetId::named("##combo"), shown);
}

// Call this only after `begin_choice_combo` returned true.
void end_choice_combo() { kit::end_combo(); }

bool combo_choice(std::string_view text, std::size_t index, bool selected, std::string_view hover) {
    // The id is the choice's index, so two choices with the same text would not collide.
    const kit::Response response = kit::selectable(text, kit::WidgetId::of(index), selected);
    if (recorded_row != nullptr) recorded_row->editor.push_back(response.rect);
    if (response.hovered && !hover.empty()) kit::tooltip_text(hover);
    if (response.clicked) ImGui::CloseCurrentPopup();
    // Reports a click on the current choice too; `choice_combo` filters that out.
    return response.clicked;
}

}  // namespace detail

}  // namespace qx::core::ui
