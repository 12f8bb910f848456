/*
 * Reads key bindings from TOML nodes, with each failure returned as an error value rather than
 * thrown. A binding is read as a record whose button field goes to the button reader, which in
 * turn hands the payload of an unidentified key to the native code reader. Both of these first
 * match a variant name, then check that the payload fits that variant.
 */
#include "settings/keybinding.hpp"

#include "settings/expected.hpp"

#include <limits>

namespace qx::core::settings {
namespace {

constexpr std::string_view UNIT_VARIANT_ERROR =
    "invalid type: unit variant, expected newtype variant";

// Unidentified must come without a payload, while the other kinds need an integer. The cast from
// index to enum holds only while NATIVE_KEY_NAMES and NativeKeyKind keep the same order.
TomlRead<NativeKeyCode> read_native_key_code(const toml::node& value) {
    auto variant = read_variant(value, NATIVE_KEY_NAMES);
    if (!variant) {
        return std::unexpected(std::move(variant.error()));
    }
    const auto kind = static_cast<NativeKeyKind>(variant->index);
    if (kind == NativeKeyKind::Unidentified) {
        return transform(require_unit_payload(variant->payload), [] { return NativeKeyCode{}; });
    }
    if (variant->payload == nullptr) {
        return read_error(std::string(UNIT_VARIANT_ERROR));
    }
    const bool wide = kind == NativeKeyKind::Android || kind == NativeKeyKind::Xkb;
    // The limit is held in 64 bits, so the largest u32, 4294967295, fits and a larger code is
    // judged against the range before the cast narrows it.
    const std::int64_t max = wide ? std::numeric_limits<std::uint32_t>::max()
                                  : std::numeric_limits<std::uint16_t>::max();
    return transform(read_integer(*variant->payload, 0, max, wide ? "u32" : "u16"), [kind](std::int64_t code) {
            return NativeKeyCode{kind, static_cast<std::uint32_t>(code)};
        });
}

}  // namespace

TomlRead<KeybindingButton> read_keybinding_button(const toml::node& value) {
    auto variant = read_variant(value, BUTTON_NAMES);
    if (!variant) {
        return std::unexpected(std::move(variant.error()));
    }
    const auto kind = static_cast<ButtonKind>(variant->index);
    // Only these two kinds carry data; a payload on a named key goes to require_unit_payload to be
    // judged.
    if (kind != ButtonKind::MouseOther && kind != ButtonKind::Unidentified) {
        return transform(require_unit_payload(variant->payload), [kind] {
            return KeybindingButton::key(kind);
        });
    }
    if (variant->payload == nullptr) {
        return read_error(std::string(UNIT_VARIANT_ERROR));
    }
    if (kind == ButtonKind::MouseOther) {
        return transform(read_integer(*variant->payload, 0, std::numeric_limits<std::uint16_t>::max(), "u16"), [](std::int64_t n) {
                return KeybindingButton::mouse_other(static_cast<std::uint16_t>(n));
            });
    }
    // The payload is itself a variant, so an unidentified button nests two levels: the button's
    // name outside, the platform's name and code inside.
    return transform(read_native_key_code(*variant->payload), KeybindingButton::unidentified);
}

TomlRead<Keybinding> read_keybinding(const toml::node& value) {
    Keybinding binding;
    // The reader keeps `member` by value, since it outlives this call, and `binding` by reference,
    // since the fields must write into the one object returned below.
    const auto flag = [&binding](std::string_view name, bool Keybinding::*member) {
        return FieldReader{name, [&binding, member](const toml::node& v) -> TomlRead<void> {
                               return transform(read_bool(v), [&](bool b) { binding.*member = b; });
                           }};
    };
    const FieldReader fields[]{
        flag("control", &Keybinding::control),
        flag("alt", &Keybinding::alt),
        flag("shift", &Keybinding::shift),
        flag("mac_cmd", &Keybinding::mac_cmd),
        {"button", [&binding](const toml::node& v) -> TomlRead<void> {
             return transform(read_keybinding_button(v), 
                 [&](KeybindingButton b) { binding.button = b; });
         }},
    };
    return transform(read_record(value, "Keybinding", fields, true), [&] { return binding; });
}

}  // namespace qx::core::settings
