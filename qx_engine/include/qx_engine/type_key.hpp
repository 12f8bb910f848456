#pragma once
// Type identity without RTTI lookups: a key per type and its readable name.

#include <string>
#include <string_view>
#include <typeinfo>

namespace qx::engine {

using TypeKey = const void*;  // one distinct address per type, stable for the process

template <class T>
TypeKey type_key() {
    static const char tag = 0;
    return &tag;
}

namespace detail {
template <class T>
constexpr std::string_view raw_type_name() {
    std::string_view f = __PRETTY_FUNCTION__;
    const auto start = f.find("T = ") + 4;
    const auto end = f.find_first_of(";]", start);
    return f.substr(start, end - start);
}
}  // namespace detail

// The qualified name of T as the compiler spells it ("qx::engine::Time"), found at compile time.
template <class T>
constexpr std::string_view type_name() {
    constexpr std::string_view name = detail::raw_type_name<T>();
    return name;
}

// The demangled name of a dynamic type, for plugins known only by their base class.
std::string demangled_name(const char* mangled);
inline std::string demangled_name(const std::type_info& info) { return demangled_name(info.name()); }

}  // namespace qx::engine
