/*
 * Turns a parsed table into an AppSettings and brings its values into range. These are separate
 * steps: read_settings_table fails on a value that cannot be read as its field's type, while
 * sanitize_settings repairs values that were read but are not usable. In between, the type of a
 * field alone picks the reader for its value.
 */
#include "settings/app_settings.hpp"

#include "settings/expected.hpp"

#include <algorithm>
#include <cmath>
#include <vector>

namespace qx::core::settings {
namespace {

// The field is written only on success; a failed read leaves it as it was and passes the error on.
template <typename T, typename Read>
TomlRead<void> store(Read read, T& field) {
    if (!read) return std::unexpected(std::move(read.error()));
    field = *read;
    return {};
}

// The overloads take the field by non-const reference, so no conversion can pick the wrong one: a
// std::uint32_t field never goes through read_u64, and a field type without an overload fails to
// compile.
TomlRead<void> read_setting(const toml::node& v, bool& f) { return store(read_bool(v), f); }
TomlRead<void> read_setting(const toml::node& v, float& f) { return store(read_f32(v), f); }
TomlRead<void> read_setting(const toml::node& v, std::uint32_t& f) { return store(read_u32(v), f); }
TomlRead<void> read_setting(const toml::node& v, std::uint64_t& f) { return store(read_u64(v), f); }
TomlRead<void> read_setting(const toml::node& v, Srgb& f) { return store(read_srgb(v), f); }
TomlRead<void> read_setting(const toml::node& v, Srgba& f) { return store(read_srgba(v), f); }
TomlRead<void> read_setting(const toml::node& v, Keybinding& f) { return store(read_keybinding(v), f); }
template <SettingsEnum E>
TomlRead<void> read_setting(const toml::node& v, E& f) {
    return store(read_enum<E>(v), f);
}

struct FloatRange {
    float AppSettings::*member;
    float min;
    float max;
};

// Every float setting has a row; one added without a row would keep any number the file gives,
// even NaN.
constexpr FloatRange FLOAT_RANGES[]{
    {&AppSettings::screen_dpi, 1.0F, 65535.0F},
    {&AppSettings::fit_margin, 0.0F, 0.99F},
    {&AppSettings::fill_margin, 0.0F, 0.99F},
    {&AppSettings::keybindings_zoom_step, 1.01F, 10.0F},
    {&AppSettings::keybindings_rotation_step, 0.1F, 359.9F},
    {&AppSettings::mouse_pan_factor, 0.01F, 100.0F},
    {&AppSettings::mouse_pan_factor_alternate, 0.01F, 100.0F},
    {&AppSettings::mouse_zoom_factor, 0.01F, 100.0F},
    {&AppSettings::mouse_zoom_factor_alternate, 0.01F, 100.0F},
    {&AppSettings::mouse_scroll_factor, 0.01F, 100.0F},
    {&AppSettings::find_match_margin, 0.0F, 0.99F},
    {&AppSettings::annotations_selection_margin, 0.0F, 0.99F},
    {&AppSettings::annotations_highlight_hovered_thickness, 1.0F, 40.0F},
    {&AppSettings::annotations_highlight_selected_thickness, 1.0F, 40.0F},
    {&AppSettings::max_error, 0.001F, 0.5F},
};

// Only the button is looked at, so Escape with a modifier is reset too, and the default replaces
// the modifiers along with the button.
void reset_escape_binding(Keybinding& binding, const Keybinding& default_binding) {
    if (binding.button.kind == ButtonKind::Escape) {
        binding = default_binding;
    }
}
template <typename T>
void reset_escape_binding(T&, const T&) {}

template <typename T>
void clamp_field(T& value, T min, T max) {
    value = std::clamp(value, min, max);
}

}  // namespace

TomlRead<AppSettings> read_settings_table(const toml::table& root) {
    AppSettings settings;
    std::vector<FieldReader> fields;
    fields.reserve(96);
    for_each_setting(settings, [&fields](std::string_view key, auto& field) {
        // The reader holds a reference into settings, so that record must stay in place until
        // read_record is done.
        fields.push_back({key, [&field](const toml::node& v) { return read_setting(v, field); }});
    });
    // The copy is made after read_record has filled the fields; on an error the partly filled
    // record is dropped.
    return transform(read_record(root, "AppSettings", fields, false), [&] { return settings; });
}

void sanitize_settings(AppSettings& settings) {
    const AppSettings defaults;
    // Escape is kept for leaving fullscreen: a binding to it falls back to its default.
#define QX_RESET_ESCAPE(type, name, default_value) reset_escape_binding(settings.name, defaults.name);
    QX_APP_SETTINGS_FIELDS(QX_RESET_ESCAPE)
#undef QX_RESET_ESCAPE

    settings.max_recent_files = std::min<std::uint64_t>(settings.max_recent_files, 256);
    // The type is spelled out because the int literals would otherwise deduce a conflicting T. A
    // step of 0 becomes 1.
    clamp_field<std::uint64_t>(settings.keybindings_pan_step, 1, 100000);
    settings.find_context_length = std::min<std::uint64_t>(settings.find_context_length, 1024);
    clamp_field<std::uint32_t>(settings.desired_glyph_size, 16, 192);

    for (const FloatRange& range : FLOAT_RANGES) {
        float& value = settings.*range.member;
        // Checked before the clamp, since std::clamp returns NaN unchanged and would turn positive
        // infinity into the upper limit: an infinite screen_dpi gives 96, not 65535.
        if (!std::isfinite(value)) {
            value = defaults.*range.member;
        }
        value = std::clamp(value, range.min, range.max);
    }

    if (settings.graphics_backend == GraphicsBackend::Metal) {
        settings.graphics_backend = GraphicsBackend::Vulkan;
    }
}

}  // namespace qx::core::settings
