/*
 * Keeps all settings in one macro table from which the struct's members, their defaults and the
 * visitor over them are generated, so these cannot drift apart. read_settings_table starts from a
 * default record, walks it with for_each_setting to pair each key with its field, and fills in
 * what the parsed table holds. Its result is not yet normalised: sanitize_settings has to run
 * before the values can be taken to be in range. A new setting needs one row here, a type that
 * read_setting accepts and, for a bounded float, a row in FLOAT_RANGES.
 */
#pragma once
// AppSettings: every user setting, one field per key of "Settings.toml", with its default, the
// reader of a parsed settings table and the normalisation of a freshly read record.

#include "settings/keybinding.hpp"
#include "settings/value_types.hpp"

#include <bit>
#include <cstdint>

namespace qx::core::settings {

// Builds the default for one shortcut row. The flags come in the order control, alt, shift, so
// binding(true, false, true, ButtonKind::KeyC), the default of kb_copy_raw_selected_text, is
// control and shift with C and differs from kb_copy_selected_text only in the third flag. Mouse
// buttons such as ButtonKind::MouseBack go through the same parameter as keys. Bindings are not
// compared with each other here, so keeping the defaults distinct is up to the table.
constexpr Keybinding binding(bool control, bool alt, bool shift, ButtonKind button) {
    // The fourth flag is fixed to false, so no default binding made here asks for it.
    return {control, alt, shift, false, KeybindingButton::key(button)};
}

// The 96 settings in declaration order (the order they are written in): type, key, default.
#define QX_APP_SETTINGS_FIELDS(X) \
    X(UiScaling, ui_scaling, UiScaling::X100) \
    X(float, screen_dpi, 96.0F) \
    X(MouseMode, default_mouse_mode, MouseMode::Select) \
    X(bool, start_in_dark_mode, false) \
    X(bool, disable_external_links, false) \
    X(bool, disable_internal_links, false) \
    X(Srgba, text_selection_color, (Srgba{40, 160, 240, 128})) \
    X(Srgb, background_color, (Srgb{25, 25, 25})) \
    X(std::uint64_t, max_recent_files, 40) \
    X(bool, fit_maintain_rotation, true) \
    X(float, fit_margin, 0.0F) \
    X(bool, fill_maintain_rotation, true) \
    X(float, fill_margin, 0.0F) \
    X(Keybinding, kb_pick_document, (binding(true, false, false, ButtonKind::KeyO))) \
    X(Keybinding, kb_reload_document, (binding(false, false, false, ButtonKind::F5))) \
    X(Keybinding, kb_toggle_toolbar, (binding(true, false, false, ButtonKind::KeyH))) \
    X(Keybinding, kb_toggle_settings, (binding(true, false, false, ButtonKind::KeyK))) \
    X(Keybinding, kb_toggle_outline, (binding(true, false, false, ButtonKind::KeyT))) \
    X(Keybinding, kb_toggle_layers, (binding(true, false, false, ButtonKind::KeyL))) \
    X(Keybinding, kb_toggle_annotations, (binding(true, false, false, ButtonKind::KeyJ))) \
    X(Keybinding, kb_show_find, (binding(true, false, false, ButtonKind::KeyF))) \
    X(Keybinding, kb_show_screenshot, (binding(true, false, false, ButtonKind::KeyM))) \
    X(Keybinding, kb_toggle_dark_mode, (binding(true, false, false, ButtonKind::KeyI))) \
    X(Keybinding, kb_cycle_mouse_mode, (binding(false, false, false, ButtonKind::MouseMiddle))) \
    X(Keybinding, kb_prev_page, (binding(false, false, false, ButtonKind::PageUp))) \
    X(Keybinding, kb_next_page, (binding(false, false, false, ButtonKind::PageDown))) \
    X(Keybinding, kb_jump_to_page, (binding(true, false, false, ButtonKind::KeyG))) \
    X(Keybinding, kb_jump_backward, (binding(false, true, false, ButtonKind::ArrowLeft))) \
    X(Keybinding, kb_jump_backward_secondary, (binding(false, false, false, ButtonKind::MouseBack))) \
    X(Keybinding, kb_jump_forward, (binding(false, true, false, ButtonKind::ArrowRight))) \
    X(Keybinding, kb_jump_forward_secondary, (binding(false, false, false, ButtonKind::MouseForward))) \
    X(Keybinding, kb_fit_page, (binding(true, false, false, ButtonKind::Digit1))) \
    X(Keybinding, kb_fill_page, (binding(true, false, false, ButtonKind::Digit2))) \
    X(Keybinding, kb_center_horizontally, (binding(true, false, false, ButtonKind::Digit3))) \
    X(Keybinding, kb_center_vertically, (binding(true, false, false, ButtonKind::Digit4))) \
    X(Keybinding, kb_pan_up_step, (binding(true, false, false, ButtonKind::ArrowUp))) \
    X(Keybinding, kb_pan_down_step, (binding(true, false, false, ButtonKind::ArrowDown))) \
    X(Keybinding, kb_pan_left_step, (binding(true, false, false, ButtonKind::ArrowLeft))) \
    X(Keybinding, kb_pan_right_step, (binding(true, false, false, ButtonKind::ArrowRight))) \
    X(Keybinding, kb_pan_up_smooth, (binding(false, false, false, ButtonKind::ArrowUp))) \
    X(Keybinding, kb_pan_down_smooth, (binding(false, false, false, ButtonKind::ArrowDown))) \
    X(Keybinding, kb_pan_left_smooth, (binding(false, false, false, ButtonKind::ArrowLeft))) \
    X(Keybinding, kb_pan_right_smooth, (binding(false, false, false, ButtonKind::ArrowRight))) \
    X(Keybinding, kb_zoom_out_step, (binding(true, false, false, ButtonKind::Minus))) \
    X(Keybinding, kb_zoom_in_step, (binding(true, false, false, ButtonKind::Equal))) \
    X(Keybinding, kb_zoom_out_smooth, (binding(false, false, false, ButtonKind::Minus))) \
    X(Keybinding, kb_zoom_in_smooth, (binding(false, false, false, ButtonKind::Equal))) \
    X(Keybinding, kb_set_zoom_100, (binding(true, false, false, ButtonKind::Digit0))) \
    X(Keybinding, kb_rotate_left_step, (binding(true, false, false, ButtonKind::BracketLeft))) \
    X(Keybinding, kb_rotate_right_step, (binding(true, false, false, ButtonKind::BracketRight))) \
    X(Keybinding, kb_rotate_left_smooth, (binding(false, false, false, ButtonKind::BracketLeft))) \
    X(Keybinding, kb_rotate_right_smooth, (binding(false, false, false, ButtonKind::BracketRight))) \
    X(Keybinding, kb_set_rotation_0, (binding(false, false, false, ButtonKind::F1))) \
    X(Keybinding, kb_set_rotation_90, (binding(false, false, false, ButtonKind::F2))) \
    X(Keybinding, kb_set_rotation_180, (binding(false, false, false, ButtonKind::F3))) \
    X(Keybinding, kb_set_rotation_270, (binding(false, false, false, ButtonKind::F4))) \
    X(Keybinding, kb_toggle_annotations_visibility, (binding(true, false, false, ButtonKind::KeyU))) \
    X(Keybinding, kb_select_all_text, (binding(true, false, false, ButtonKind::KeyA))) \
    X(Keybinding, kb_copy_selected_text, (binding(true, false, false, ButtonKind::KeyC))) \
    X(Keybinding, kb_copy_raw_selected_text, (binding(true, false, true, ButtonKind::KeyC))) \
    X(Keybinding, kb_toggle_fullscreen, (binding(false, false, false, ButtonKind::F11))) \
    X(Keybinding, kb_toggle_render_stats, (binding(false, false, false, ButtonKind::F8))) \
    X(std::uint64_t, keybindings_pan_step, 300) \
    X(float, keybindings_zoom_step, 1.5F) \
    X(float, keybindings_rotation_step, 30.0F) \
    X(float, mouse_pan_factor, 1.0F) \
    X(float, mouse_pan_factor_alternate, 3.0F) \
    X(float, mouse_zoom_factor, 1.0F) \
    X(float, mouse_zoom_factor_alternate, (std::bit_cast<float>(0x40e8a3d9U))) \
    X(float, mouse_scroll_factor, 1.0F) \
    X(std::uint64_t, find_context_length, 12) \
    X(Srgba, find_highlight_normal_color, (Srgba{230, 0, 255, 128})) \
    X(Srgba, find_highlight_active_color, (Srgba{40, 255, 0, 128})) \
    X(CenteringMode, find_match_horizontal_centering, CenteringMode::WhenHidden) \
    X(CenteringMode, find_match_vertical_centering, CenteringMode::WhenHidden) \
    X(bool, find_match_maintain_rotation, true) \
    X(bool, find_match_maintain_zoom, true) \
    X(float, find_match_margin, 0.01F) \
    X(bool, annotations_disable_popups, false) \
    X(bool, annotations_disable_clicks, false) \
    X(Srgb, annotations_highlight_hovered_color, (Srgb{255, 175, 0})) \
    X(float, annotations_highlight_hovered_thickness, 3.0F) \
    X(Srgb, annotations_highlight_selected_color, (Srgb{240, 0, 0})) \
    X(float, annotations_highlight_selected_thickness, 3.0F) \
    X(CenteringMode, annotations_selection_horizontal_centering, CenteringMode::WhenHidden) \
    X(CenteringMode, annotations_selection_vertical_centering, CenteringMode::WhenHidden) \
    X(bool, annotations_selection_maintain_rotation, true) \
    X(bool, annotations_selection_maintain_zoom, true) \
    X(float, annotations_selection_margin, 0.01F) \
    X(TransparencyMode, transparency_mode, TransparencyMode::Full) \
    X(std::uint64_t, max_transparent_items, 64) \
    X(std::uint32_t, desired_glyph_size, 32) \
    X(float, max_error, 0.05F) \
    X(std::uint64_t, max_edges_per_solid_batch, 0) \
    X(std::uint64_t, max_edges_per_line_batch, 0) \
    X(GraphicsBackend, graphics_backend, GraphicsBackend::Vulkan)

// A default-constructed record is the complete set of defaults, which read_settings_table builds
// on and sanitize_settings falls back to. Rows with a braced default wrap it in parentheses,
// because the preprocessor does not treat braces as grouping: a bare Srgb{25, 25, 25} would hand
// the three-parameter macro five arguments, while (Srgb{25, 25, 25}) stays one. The comparison
// goes member by member, so a record with a NaN in a float is not equal even to itself;
// sanitize_settings removes such values.
struct AppSettings {
// The row X(float, fit_margin, 0.0F) becomes the member float fit_margin = 0.0F.
#define QX_SETTINGS_MEMBER(type, name, default_value) type name = default_value;
    // Row order becomes member order, and with it the order in which two records are compared.
    QX_APP_SETTINGS_FIELDS(QX_SETTINGS_MEMBER)
#undef QX_SETTINGS_MEMBER
    bool operator==(const AppSettings&) const = default;
};

// Calls visit(key, field) for every field in declaration order.
template <typename Settings, typename Visit>
    requires std::same_as<std::remove_const_t<Settings>, AppSettings>
void for_each_setting(Settings& settings, Visit&& visit) {
// The key is the member's own name turned into text, so renaming a member also renames its key,
// and a file with the old key then leaves the field at its default. The text is a string literal,
// so a visitor may keep the string_view after the call, as read_settings_table does in its field
// readers. visit is called as an lvalue and not forwarded, since one visitor serves every row and
// must survive each call.
#define QX_SETTINGS_VISIT(type, name, default_value) visit(std::string_view(#name), settings.name);
    // Each field arrives with its own type, so the visitor must accept all of them, for example as
    // a generic lambda; with a const record the fields arrive const. Results of visit are dropped
    // and a return value cannot stop the walk, so a visitor that can fail has to store its outcome
    // itself.
    QX_APP_SETTINGS_FIELDS(QX_SETTINGS_VISIT)
#undef QX_SETTINGS_VISIT
}

// Reads the record from the root table of the settings file: keys that are no setting are
// skipped, missing keys keep their defaults, and the first bad value fails the whole record.
TomlRead<AppSettings> read_settings_table(const toml::table& root);

// Normalises a freshly read record: Escape bindings back to their defaults, numbers into their
// ranges, non-finite floats to their defaults, Metal to Vulkan.
void sanitize_settings(AppSettings& settings);

}  // namespace qx::core::settings
