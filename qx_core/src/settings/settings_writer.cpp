/*
 * Turns the settings record into TOML text in two passes over the same field list, plain values
 * first and records second. The order is needed because a TOML key belongs to the last table
 * header above it: a plain value after a colour would be read as part of that colour. A value that
 * cannot be written is noted in the writer and turned into a failure at the end.
 */
#include "settings/settings_writer.hpp"

#include "settings/float_text.hpp"

#include <cstdint>
#include <limits>
#include <type_traits>

#include <fmt/format.h>

namespace qx::core::settings {
namespace {

// A settings field of another record type must be listed here, or the first pass looks for a
// value_text overload for it.
template <typename T>
constexpr bool IS_RECORD = std::is_same_v<T, Srgb> || std::is_same_v<T, Srgba> ||
                           std::is_same_v<T, Keybinding>;

struct Writer {
    std::string text;
    std::string error;

    void line(std::string_view key, std::string_view value) {
        text += fmt::format("{} = {}\n", key, value);
    }
    void header(std::string_view name) { text += fmt::format("\n[{}]\n", name); }

    std::string value_text(bool v) { return v ? "true" : "false"; }
    std::string value_text(float v) { return format_f64(static_cast<double>(v)); }
    std::string value_text(std::uint32_t v) { return fmt::format("{}", v); }
    std::string value_text(std::uint64_t v) {
        // 9223372036854775807 still fits; one more sets the error. The first error is kept.
        if (v > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()) && error.empty()) {
            error = fmt::format("out-of-range value for u64 type: {} is above the largest TOML integer", v);
        }
        return fmt::format("{}", v);
    }
    template <SettingsEnum E>
    std::string value_text(E v) {
        return fmt::format("\"{}\"", enum_name(v));
    }

    void record(std::string_view key, const Srgb& c) {
        header(key);
        line("red", fmt::format("{}", c.red));
        line("green", fmt::format("{}", c.green));
        line("blue", fmt::format("{}", c.blue));
    }
    void record(std::string_view key, const Srgba& c) {
        // The Srgb overload opens the table, so alpha has to follow before any other header.
        record(key, Srgb{c.red, c.green, c.blue});
        line("alpha", fmt::format("{}", c.alpha));
    }
    void record(std::string_view key, const Keybinding& b) {
        header(key);
        line("control", value_text(b.control));
        line("alt", value_text(b.alt));
        line("shift", value_text(b.shift));
        line("mac_cmd", value_text(b.mac_cmd));
        const KeybindingButton& button = b.button;
        // A button with data gets a sub-table, which must come after the modifier lines because
        // its header ends the key's own table. For key `k`, mouse button 7 gives `[k.button]` and
        // `MouseOther = 7`.
        if (button.kind == ButtonKind::MouseOther) {
            header(fmt::format("{}.button", key));
            line("MouseOther", fmt::format("{}", button.mouse_button));
        } else if (button.kind == ButtonKind::Unidentified) {
            if (button.native.kind == NativeKeyKind::Unidentified) {
                header(fmt::format("{}.button", key));
                line("Unidentified", "\"Unidentified\"");
            } else {
                header(fmt::format("{}.button.Unidentified", key));
                // The kind's value is the index into the names, so both must keep the same order.
                line(NATIVE_KEY_NAMES[static_cast<std::size_t>(button.native.kind)],
                     fmt::format("{}", button.native.code));
            }
        } else {
            line("button", fmt::format("\"{}\"", button_name(button.kind)));
        }
    }
};

}  // namespace

std::expected<std::string, std::string> settings_file_text(const AppSettings& settings) {
    Writer writer;
    for_each_setting(settings, [&](std::string_view key, const auto& value) {
        if constexpr (!IS_RECORD<std::remove_cvref_t<decltype(value)>>) {
            writer.line(key, writer.value_text(value));
        }
    });
    for_each_setting(settings, [&](std::string_view key, const auto& value) {
        if constexpr (IS_RECORD<std::remove_cvref_t<decltype(value)>>) {
            writer.record(key, value);
        }
    });
    if (!writer.error.empty()) {
        return std::unexpected(writer.error);
    }
    return std::move(writer.text);
}

}  // namespace qx::core::settings
