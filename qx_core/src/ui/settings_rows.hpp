#pragma once
// The rows of the settings panel's sections: the striped section grid, the row (title with its
// description on hover, editor, row-end pair), the row-end pair per value kind and the editor
// kinds. Rows keep no state: each is drawn from the live settings every frame, and its buttons'
// enabled states come from comparing the live field with the saved and the default field.
//
// Every widget id of a row derives from its setting key, so two rows never share one.

#include "qx_gui/gui_context.hpp"
#include "qx_gui/kit/editors.hpp"
#include "qx_shell/input/button_input.hpp"
#include "qx_shell/input/key_code.hpp"
#include "qx_shell/input/mouse_button.hpp"
#include "settings/app_settings.hpp"
#include "ui/keybinding_conflicts.hpp"

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace qx::core::ui {

// The icons of the discard and reset buttons, at a row's end and across the whole panel alike.
inline constexpr char32_t DISCARD_ICON = 0xE024;  // arrow-bend-up-left
inline constexpr char32_t RESET_ICON = 0xE760;    // factory

// Where the panel put its widgets in the last frame and whether they were enabled: filled while a
// `SettingsPanelLayout` resource exists (tools and tests that drive the panel), else not at all.
struct WidgetPlace {
    ImRect rect;
    bool enabled = true;
};
struct SettingRowPlace {
    std::string key;
    ImRect label;
    std::vector<ImRect> editor;  // the editor's widgets in drawing order (open drop-down choices too)
    std::string shown;           // a combo box's text
    WidgetPlace discard;
    WidgetPlace reset;
};
struct SettingsPanelLayout {
    std::array<WidgetPlace, 3> panel_buttons;  // save, discard all, reset all
    std::array<ImRect, 6> headers;
    std::array<bool, 6> open{};
    std::vector<SettingRowPlace> rows;
    std::optional<std::string> file_notice;  // the unreadable-file notice as drawn, if it was
    const SettingRowPlace* row(std::string_view key) const;
};

// What a section body works on.
struct SectionContext {
    settings::AppSettings& live;
    const settings::AppSettings& saved;
    SettingsPanelLayout* layout = nullptr;
    gui::GuiContext* gui = nullptr;  // for the help cursor over a title
    // The Keybindings section's conflict table and the frame's button inputs, which its
    // key-combination buttons read and take the captured press from (absent: nothing is captured).
    KeybindingConflicts* conflicts = nullptr;
    shell::ButtonInput<shell::KeyCode>* keys = nullptr;
    shell::ButtonInput<shell::MouseButton>* mouse = nullptr;
};

// The grid of one section, its id made from `id_string`; `rows` draws the rows into it.
void settings_section_grid(std::string_view id_string, const std::function<void()>& rows);

// The two buttons of a row's end; each in a region disabled unless `enabled`.
gui::kit::Response discard_changes_button(bool enabled);
gui::kit::Response reset_to_default_button(bool enabled);

// The row-end pair: "Discard changes" (enabled while live ≠ saved; live := saved), then "Reset to
// default value" (enabled while live ≠ default after the first; live := default). One member per
// value kind; equality is the field type's ==, floats numerically.
void setting_row_end(bool& live, const bool& saved, const bool& fallback);
void setting_row_end(std::uint32_t& live, const std::uint32_t& saved, const std::uint32_t& fallback);
void setting_row_end(std::uint64_t& live, const std::uint64_t& saved, const std::uint64_t& fallback);
void setting_row_end(float& live, const float& saved, const float& fallback);
void setting_row_end(settings::Srgb& live, const settings::Srgb& saved, const settings::Srgb& fallback);
void setting_row_end(settings::Srgba& live, const settings::Srgba& saved, const settings::Srgba& fallback);
void setting_row_end(settings::Keybinding& live, const settings::Keybinding& saved, const settings::Keybinding& fallback);
template <settings::SettingsEnum E>
void setting_row_end(E& live, const E& saved, const E& fallback);

// ---- editors -----------------------------------------------------------------------------------

void checkbox_editor(bool& value);

struct FloatFieldOptions {
    float min = 0.0F;
    float max = 0.0F;
    double speed = 1.0;
    std::string_view suffix;
};
// A drag-value field bound to the float: typed values apply while typing, values out of range
// (stored ones too, when drawn) are clamped. Decimals follow the speed, more when the value needs.
void float_field(float& value, const FloatFieldOptions& options);

struct IntegerFieldOptions {
    std::uint64_t min = 0;
    std::uint64_t max = 0;
    double speed = 0.25;
    std::string_view suffix;
    bool apply_while_typing = true;
};
// A drag-value field bound to an unsigned integer, worked in double precision: a result below 0
// gives 0, one above the range its top; slow drags add up their fractions.
void integer_field(std::uint64_t& value, const IntegerFieldOptions& options);
void integer_field(std::uint32_t& value, const IntegerFieldOptions& options);

// The largest count the settings file holds.
inline constexpr std::uint64_t ITEM_COUNT_MAX = 9223372036854775807ULL;
void item_count_field(std::uint64_t& value);

// A slider bound to the float, always clamped into [min, max].
void slider_editor(float& value, float min, float max, bool logarithmic);

// A fraction of the window on a 0-99 "%" slider: a reported change stores shown / 100 in
// [0, 0.99]; nothing else writes the field.
float margin_percent(float fraction);
float margin_fraction(float percent);
void margin_slider(float& fraction);

template <class E>
struct Choice {
    E value;
    std::string_view text;
    std::string_view hover;  // empty: none
};
// A combo box over `choices`, showing `shown`; a click on a choice other than the value stores
// it. Returns whether the value changed.
template <class E>
bool choice_combo(E& value, std::string_view shown, std::span<const Choice<E>> choices);

void color_editor(settings::Srgb& color);
void color_editor(settings::Srgba& color);

// Select and Pan as two icon buttons, the current one drawn selected.
void mouse_mode_selector(settings::MouseMode& mode);

// ---- the row -----------------------------------------------------------------------------------

namespace detail {
const settings::AppSettings& default_settings();
void begin_row(SectionContext& section, std::string_view key, std::string_view title, std::string_view description);
void begin_row_end();
void end_row();
// Records an editor widget of the row being drawn and the text it shows.
void note_editor(const ImRect& rect, std::string_view shown);
bool combo_choice(std::string_view text, std::size_t index, bool selected, std::string_view hover);
bool begin_choice_combo(std::string_view shown);
void end_choice_combo();
}  // namespace detail

// One settings row of `field` (key `key`): title, editor (given the live field), row-end pair.
template <class T, class Editor>
void setting_row(SectionContext& section, T settings::AppSettings::*field, std::string_view key, std::string_view title,
                 std::string_view description, Editor&& editor) {
    detail::begin_row(section, key, title, description);
    editor(section.live.*field);
    detail::begin_row_end();
    setting_row_end(section.live.*field, section.saved.*field, detail::default_settings().*field);
    detail::end_row();
}

// The field and its key, from one name.
#define QX_SETTING(name) &::qx::core::settings::AppSettings::name, #name

// ---- templates ---------------------------------------------------------------------------------

namespace detail {
template <class T>
void row_end_pair(T& live, const T& saved, const T& fallback) {
    if (discard_changes_button(!(live == saved)).clicked) live = saved;
    ImGui::SameLine();  // the pair shares one row-end cell, side by side
    if (reset_to_default_button(!(live == fallback)).clicked) live = fallback;
}
}  // namespace detail

template <settings::SettingsEnum E>
void setting_row_end(E& live, const E& saved, const E& fallback) {
    detail::row_end_pair(live, saved, fallback);
}

template <class E>
bool choice_combo(E& value, std::string_view shown, std::span<const Choice<E>> choices) {
    bool changed = false;
    if (detail::begin_choice_combo(shown)) {
        for (std::size_t i = 0; i < choices.size(); ++i) {
            const Choice<E>& choice = choices[i];
            if (detail::combo_choice(choice.text, i, choice.value == value, choice.hover) && choice.value != value) {
                value = choice.value;
                changed = true;
            }
        }
        detail::end_choice_combo();
    }
    return changed;
}

}  // namespace qx::core::ui
