#pragma once
// Shader defines and the conditional directives that test them (#ifdef, #ifndef, #if, #elif,
// #else, #endif).

#include "qx_gpu/types.hpp"

#include <cstdint>
#include <expected>
#include <span>
#include <string>
#include <string_view>
#include <variant>

namespace qx::gpu {

struct ShaderDef {
    std::string name;
    std::variant<bool, int32_t, uint32_t> value = true;
    bool operator==(const ShaderDef&) const = default;
};

// A define set to false counts as not defined, as for #ifdef.
const ShaderDef* find_shader_def(std::span<const ShaderDef> defs, std::string_view name);

// Evaluates the expression of an #if or #elif: integers (with an optional u suffix), true, false,
// defined(NAME) or defined NAME, names of defines (undefined ones are 0), parentheses and the
// operators ! && || == != < <= > >=. The error says what is wrong with the expression.
std::expected<bool, std::string> evaluate_condition(std::string_view expression, std::span<const ShaderDef> defs);

// The line "#define NAME VALUE" that hands a define to the GLSL preprocessor, or "" for a false one.
std::string define_line(const ShaderDef& def);

}  // namespace qx::gpu
