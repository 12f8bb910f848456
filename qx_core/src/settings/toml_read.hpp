#pragma once
// Strict readers of TOML values for the settings and window-state files, with the error texts
// users see in the log ("invalid type: integer `1`, expected a boolean", ...).
//
// Sections: errors; scalars; enumerations and variant names; records (table or array form).

#include "settings/value_types.hpp"

#include <toml++/toml.h>

#include <cstdint>
#include <expected>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace qx::core::settings {

// ---- errors ------------------------------------------------------------------------------------

struct TomlReadError {
    std::string message;                   // names the problem
    std::vector<std::string> key_path;     // outermost key first
    std::optional<toml::source_position> position;

    // Puts `key` in front of the key path and takes `value`'s position when it has none yet.
    TomlReadError& in_key(std::string_view key, const toml::node& value);
    // "message for key `a.b` at line L, column C".
    std::string text() const;
};

template <typename T>
using TomlRead = std::expected<T, TomlReadError>;

inline std::unexpected<TomlReadError> read_error(std::string message) {
    return std::unexpected(TomlReadError{std::move(message), {}, std::nullopt});
}

// How a value is named in messages: "integer `5`", "string \"x\"", "sequence", "map", ...
std::string describe_found(const toml::node& value);
// "invalid type: <found>, expected <wanted>"
std::unexpected<TomlReadError> invalid_type(const toml::node& value, std::string_view wanted);

// A whole document; the error is the parser's description with its line and column.
std::expected<toml::table, std::string> parse_toml_document(std::string_view text);

// ---- scalars -----------------------------------------------------------------------------------

TomlRead<bool> read_bool(const toml::node& value);
TomlRead<float> read_f32(const toml::node& value);
// An integer in [min, max]; `type_name` ("u8", "u32", ...) names the type in messages.
TomlRead<std::int64_t> read_integer(const toml::node& value, std::int64_t min, std::int64_t max,
                                    std::string_view type_name);
TomlRead<std::uint8_t> read_u8(const toml::node& value);
TomlRead<std::uint32_t> read_u32(const toml::node& value);
TomlRead<std::uint64_t> read_u64(const toml::node& value);

// ---- enumerations and variant names ------------------------------------------------------------

// A variant named by a string or by a one-entry table {name = payload}.
struct VariantRead {
    std::size_t index;
    const toml::node* payload;  // null for the string form
};
// "unknown variant `x`, expected ..." lists `names` in order.
TomlRead<VariantRead> read_variant(const toml::node& value, std::span<const std::string_view> names);
// A variant without data: the string form, or a payload that is an empty table or array.
TomlRead<void> require_unit_payload(const toml::node* payload);

template <SettingsEnum E>
TomlRead<E> read_enum(const toml::node& value) {
    auto variant = read_variant(value, EnumNames<E>::NAMES);
    if (!variant) {
        return std::unexpected(std::move(variant.error()));
    }
    if (auto unit = require_unit_payload(variant->payload); !unit) {
        return std::unexpected(std::move(unit.error()));
    }
    return static_cast<E>(variant->index);
}

// ---- records -----------------------------------------------------------------------------------

struct FieldReader {
    std::string_view name;
    std::function<TomlRead<void>(const toml::node&)> read;
};

// The entries of a table in the order they stand in the file.
std::vector<std::pair<std::string_view, const toml::node*>> entries_in_file_order(
    const toml::table& table);

// Reads a record of `fields` from a table (entries in file order, unknown keys skipped; a field
// still missing at the end fails with "missing field `x`" when `fields_required`) or, when
// `struct_name` is given, also from an array of the fields in order ("invalid length n,
// expected struct S with k elements"). Other kinds fail with "invalid type: ..., expected struct S".
TomlRead<void> read_record(const toml::node& value, std::string_view struct_name,
                           std::span<const FieldReader> fields, bool fields_required);

TomlRead<Srgb> read_srgb(const toml::node& value);
TomlRead<Srgba> read_srgba(const toml::node& value);

}  // namespace qx::core::settings
