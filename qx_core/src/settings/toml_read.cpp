/*
 * Turns parsed TOML nodes into checked values (scalars, named variants, records) with errors that
 * say where the trouble lies. The scalar readers state what is wrong; read_record, as the error
 * passes through it, adds the key and position of the entry it was reading, so nested records
 * build the full path from the inside outwards. read_record stores nothing itself: it runs the
 * callbacks it is given, which write into the caller's record. Fields read before a failure are
 * therefore already set, and the record is meant for use after success.
 */
#include "settings/toml_read.hpp"

#include "settings/float_text.hpp"
#include "settings/expected.hpp"

#include <algorithm>
#include <limits>

#include <fmt/format.h>

namespace qx::core::settings {

std::expected<toml::table, std::string> parse_toml_document(std::string_view text) {
    // The parser reports bad syntax by throwing; the catch turns that into text, so callers handle
    // one kind of failure.
    try {
        return toml::parse(text);
    } catch (const toml::parse_error& error) {
        return std::unexpected(fmt::format("{} at line {}, column {}", error.description(),
                                           error.source().begin.line,
                                           error.source().begin.column));
    }
}


// ---- errors ------------------------------------------------------------------------------------

TomlReadError& TomlReadError::in_key(std::string_view key, const toml::node& value) {
    // The innermost record calls this first, so each outer key goes in front: an error in `red`
    // inside `accent` gives "red", then "accent", "red", printed as `accent.red`. The position is
    // set once and stays the innermost known one; a node without a source position leaves it for
    // an outer entry to fill.
    key_path.insert(key_path.begin(), std::string(key));
    if (!position && value.source().begin) {
        position = value.source().begin;
    }
    return *this;
}

std::string TomlReadError::text() const {
    std::string out = message;
    if (!key_path.empty()) {
        out += " for key `";
        for (std::size_t i = 0; i < key_path.size(); ++i) {
            out += (i > 0 ? "." : "") + key_path[i];
        }
        out += "`";
    }
    if (position) {
        out += fmt::format(" at line {}, column {}", position->line, position->column);
    }
    return out;
}

std::string describe_found(const toml::node& value) {
    if (auto i = value.as_integer()) {
        return fmt::format("integer `{}`", i->get());
    }
    if (auto f = value.as_floating_point()) {
        return fmt::format("floating point `{}`", format_f64(f->get()));
    }
    if (auto b = value.as_boolean()) {
        return fmt::format("boolean `{}`", b->get());
    }
    if (auto s = value.as_string()) {
        return fmt::format("string \"{}\"", s->get());
    }
    if (value.is_array()) {
        return "sequence";
    }
    return "map";  // tables and date-times
}

std::unexpected<TomlReadError> invalid_type(const toml::node& value, std::string_view wanted) {
    return read_error(fmt::format("invalid type: {}, expected {}", describe_found(value), wanted));
}

// ---- scalars -----------------------------------------------------------------------------------

TomlRead<bool> read_bool(const toml::node& value) {
    if (auto b = value.as_boolean()) {
        return b->get();
    }
    return invalid_type(value, "a boolean");
}

TomlRead<float> read_f32(const toml::node& value) {
    if (auto f = value.as_floating_point()) {
        return static_cast<float>(f->get());
    }
    // An integer is taken too, so `1` may stand for `1.0`. A large one loses digits: 16777217
    // becomes 16777216.
    if (auto i = value.as_integer()) {
        return static_cast<float>(i->get());
    }
    return invalid_type(value, "f32");
}

TomlRead<std::int64_t> read_integer(const toml::node& value, std::int64_t min, std::int64_t max,
                                    std::string_view type_name) {
    auto i = value.as_integer();
    if (!i) {
        return invalid_type(value, type_name);
    }
    // Both bounds are inclusive: for u8, 255 passes and 256 gives "invalid value: integer `256`,
    // expected u8".
    if (i->get() < min || i->get() > max) {
        return read_error(
            fmt::format("invalid value: integer `{}`, expected {}", i->get(), type_name));
    }
    return i->get();
}

TomlRead<std::uint8_t> read_u8(const toml::node& value) {
    return transform(read_integer(value, 0, 255, "u8"), [](auto v) { return static_cast<std::uint8_t>(v); });
}

TomlRead<std::uint32_t> read_u32(const toml::node& value) {
    return transform(read_integer(value, 0, std::numeric_limits<std::uint32_t>::max(), "u32"), [](auto v) { return static_cast<std::uint32_t>(v); });
}

// The node holds a signed 64-bit integer, so the range check can fail here for negative numbers
// alone. The settings writer refuses larger values to match.
TomlRead<std::uint64_t> read_u64(const toml::node& value) {
    return transform(read_integer(value, 0, std::numeric_limits<std::int64_t>::max(), "u64"), [](auto v) { return static_cast<std::uint64_t>(v); });
}

// ---- enumerations and variant names ------------------------------------------------------------

namespace {

std::unexpected<TomlReadError> unknown_variant(std::string_view found,
                                               std::span<const std::string_view> names) {
    // The wording follows the number of names: two give "`a` or `b`", three give "one of `a`, `b`,
    // `c`".
    std::string list;
    if (names.size() == 1) {
        list = fmt::format("`{}`", names[0]);
    } else if (names.size() == 2) {
        list = fmt::format("`{}` or `{}`", names[0], names[1]);
    } else {
        list = "one of ";
        for (std::size_t i = 0; i < names.size(); ++i) {
            list += fmt::format("{}`{}`", i > 0 ? ", " : "", names[i]);
        }
    }
    return read_error(fmt::format("unknown variant `{}`, expected {}", found, list));
}

TomlRead<std::size_t> variant_index(std::string_view name, std::span<const std::string_view> names) {
    const auto found = std::find(names.begin(), names.end(), name);
    if (found == names.end()) {
        return unknown_variant(name, names);
    }
    // The result is a place in `names`, so whoever maps it back to a value depends on the order of
    // that list.
    return static_cast<std::size_t>(found - names.begin());
}

// require_unit_payload deals with tables and arrays before it calls this, which leaves dates and
// times for the default case.
const char* kind_word(const toml::node& value) {
    switch (value.type()) {
        case toml::node_type::string: return "string";
        case toml::node_type::integer: return "integer";
        case toml::node_type::floating_point: return "float";
        case toml::node_type::boolean: return "boolean";
        default: return "datetime";
    }
}

}  // namespace

// A variant is either a bare string or a table with a single entry, the name as its key and the
// payload as its value. `"A"` gives a null payload; `{ A = 3 }` gives a pointer to the node of the
// 3. That pointer leads into the document, which must outlive the result.
TomlRead<VariantRead> read_variant(const toml::node& value, std::span<const std::string_view> names) {
    if (auto s = value.as_string()) {
        return transform(variant_index(s->get(), names), [](std::size_t index) {
            return VariantRead{index, nullptr};
        });
    }
    if (auto table = value.as_table()) {
        if (table->empty()) {
            return read_error("wanted exactly 1 element, found 0 elements");
        }
        if (table->size() > 1) {
            return read_error("wanted exactly 1 element, more than 1 element");
        }
        const auto entry = table->begin();
        const std::string_view key = entry->first.str();
        const toml::node* payload = &entry->second;
        return transform(variant_index(key, names), [payload](std::size_t index) {
            return VariantRead{index, payload};
        });
    }
    return read_error("wanted string or table");
}

// For variants that carry no data: the bare string, an empty table and an empty array pass, while
// `{ A = 3 }` fails with "expected table, found integer".
TomlRead<void> require_unit_payload(const toml::node* payload) {
    if (payload == nullptr) {
        return {};
    }
    if (auto table = payload->as_table()) {
        return table->empty() ? TomlRead<void>{} : read_error("expected empty table");
    }
    if (auto array = payload->as_array()) {
        if (array->empty()) {
            return {};
        }
        // [[name]] sections make tables that are not inline; [ ... ] is an inline array.
        const toml::table* first = (*array)[0].as_table();
        const bool array_of_tables = first != nullptr && !first->is_inline();
        return read_error(array_of_tables ? "expected empty array" : "expected empty table");
    }
    return read_error(fmt::format("expected table, found {}", kind_word(*payload)));
}

// ---- records -----------------------------------------------------------------------------------

std::vector<std::pair<std::string_view, const toml::node*>> entries_in_file_order(
    const toml::table& table) {
    std::vector<std::pair<std::string_view, const toml::node*>> entries;
    entries.reserve(table.size());
    for (const auto& [key, value] : table) {
        entries.emplace_back(key.str(), &value);
    }
    const auto position = [&](const auto& entry) {
        const toml::source_position p = entry.second->source().begin;
        return std::pair(p.line, p.column);
    };
    std::stable_sort(entries.begin(), entries.end(),
                     [&](const auto& a, const auto& b) { return position(a) < position(b); });
    return entries;
}

// Accepts a record as an array, with the values in the order of `fields`, or as a table matched by
// name. An empty `struct_name` turns the array form off. Unknown keys and array elements beyond
// the last field are ignored: `[1, 2, 3, 4]` read as three fields leaves the 4 unread.
TomlRead<void> read_record(const toml::node& value, std::string_view struct_name,
                           std::span<const FieldReader> fields, bool fields_required) {
    if (auto array = value.as_array(); array && !struct_name.empty()) {
        if (array->size() < fields.size()) {
            return read_error(fmt::format("invalid length {}, expected struct {} with {} elements",
                                          array->size(), struct_name, fields.size()));
        }
        for (std::size_t i = 0; i < fields.size(); ++i) {
            if (auto read = fields[i].read((*array)[i]); !read) {
                // An array element has no key to add to the path, so just the position is filled
                // in, and a more exact one set further inside is kept.
                if (!read.error().position && (*array)[i].source().begin) {
                    read.error().position = (*array)[i].source().begin;
                }
                return read;
            }
        }
        return {};
    }
    const toml::table* table = value.as_table();
    // A date or time counts as a table without entries: it fails on the first field when fields
    // are required and otherwise succeeds with nothing read.
    const bool is_datetime = value.is_date() || value.is_time() || value.is_date_time();
    if (table == nullptr && !is_datetime) {
        return invalid_type(value, fmt::format("struct {}", struct_name));
    }
    std::vector<bool> seen(fields.size(), false);
    if (table != nullptr) {
        for (const auto& [key, entry] : entries_in_file_order(*table)) {
            for (std::size_t i = 0; i < fields.size(); ++i) {
                if (fields[i].name != key) {
                    continue;
                }
                if (auto read = fields[i].read(*entry); !read) {
                    read.error().in_key(key, *entry);
                    return read;
                }
                seen[i] = true;
                break;
            }
        }
    }
    if (fields_required) {
        // The first missing field in the order of `fields` is reported, at the start of the
        // record: `{ red = 1 }` read as a colour gives "missing field `green`". An enclosing
        // record adds the key.
        for (std::size_t i = 0; i < fields.size(); ++i) {
            if (!seen[i]) {
                auto error = read_error(fmt::format("missing field `{}`", fields[i].name));
                if (value.source().begin) {
                    error.error().position = value.source().begin;
                }
                return error;
            }
        }
    }
    return {};
}

namespace {

// The reader keeps a reference to `colour` and must not outlive it; the functions below hold both
// in one scope.
template <typename Colour>
FieldReader channel(std::string_view name, std::uint8_t Colour::*member, Colour& colour) {
    return {name, [&colour, member](const toml::node& v) -> TomlRead<void> {
                return transform(read_u8(v), [&](std::uint8_t c) { colour.*member = c; });
            }};
}

}  // namespace

TomlRead<Srgb> read_srgb(const toml::node& value) {
    Srgb colour;
    const FieldReader fields[]{channel("red", &Srgb::red, colour),
                               channel("green", &Srgb::green, colour),
                               channel("blue", &Srgb::blue, colour)};
    // `colour` is copied here after the channels have filled it; on failure the half-filled one is
    // dropped. `[255, 128, 0]` and `{ red = 255, green = 128, blue = 0 }` give the same result.
    return transform(read_record(value, "Srgb", fields, true), [&] { return colour; });
}

TomlRead<Srgba> read_srgba(const toml::node& value) {
    Srgba colour;
    const FieldReader fields[]{channel("red", &Srgba::red, colour),
                               channel("green", &Srgba::green, colour),
                               channel("blue", &Srgba::blue, colour),
                               channel("alpha", &Srgba::alpha, colour)};
    // Alpha is required like the rest: an array of three numbers fails with "invalid length 3,
    // expected struct Srgba with 4 elements".
    return transform(read_record(value, "Srgba", fields, true), [&] { return colour; });
}

}  // namespace qx::core::settings
