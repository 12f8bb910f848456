#pragma once
// The shader composer: GLSL 450 modules joined into one compilable source.
//
// A module names itself with `#define_import_path some::path` and is registered once. A shader (or
// another module) imports it with `#import some::path` (a trailing ";" and `as alias` are allowed)
// and calls its items as `path::item`, `alias::item` or `some::path::item`. Each module's top-level
// names (functions, structs, constants, globals) are renamed so that modules never collide.
// Conditional directives are evaluated with the shader defines before imports are resolved, so an
// import may sit inside #ifdef; the defines also reach the GLSL preprocessor as #define lines.
// The composed source keeps every module's line numbers (#line "module"), so compile errors name
// the module and line.
//
// Thread safety: add_module and compose may be called from any thread.

#include "qx_gpu/shader_defs.hpp"

#include <expected>
#include <map>
#include <memory>
#include <shared_mutex>
#include <span>
#include <string>
#include <string_view>

namespace qx::gpu {

struct ShaderSource {
    std::string name;  // file name, used in messages
    std::string text;
};

struct ComposeError {
    std::string message;  // "<module>:<line>: <what>"
};

class ShaderComposer {
public:
    // Registers (or replaces) the module that `source` declares with #define_import_path.
    std::expected<void, ComposeError> add_module(const ShaderSource& source);
    bool has_module(std::string_view import_path) const;

    // The whole source of `shader` with its imports, for the entry point `entry_point` (renamed to
    // main when it differs).
    std::expected<std::string, ComposeError> compose(const ShaderSource& shader, std::span<const ShaderDef> defs,
                                                     std::string_view entry_point = "main") const;

private:
    mutable std::shared_mutex mutex_;
    std::map<std::string, ShaderSource, std::less<>> modules_;
};

}  // namespace qx::gpu
