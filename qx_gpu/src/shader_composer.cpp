// Sections: [directives] [names] [compose]
//
// Call flow of compose(): preprocess the shader (conditionals, imports, #version and #extension
// lines blanked so line numbers stay) -> preprocess its imports depth-first, each module once ->
// rename each module's top-level names and every `module::item` reference -> join the texts
// behind #line markers.

#include "qx_gpu/shader_composer.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <cctype>
#include <functional>
#include <optional>
#include <mutex>
#include <set>
#include <vector>

namespace qx::gpu {

namespace {

// ---- [directives] ----

struct Import {
    std::string path;
    std::string alias;  // explicit `as` name, or empty
    // Counted from 1, for error messages about this import.
    size_t line = 0;
};

struct Prepared {
    std::string name{};
    std::string import_path{};  // empty for the top-level shader
    std::vector<std::string> lines{};
    std::vector<Import> imports{};
    std::vector<std::string> extensions{};
};

// The result is a view into the caller's text. The casts matter because isspace is undefined for
// negative char values.
std::string_view trim(std::string_view text) {
    while (!text.empty() && std::isspace(static_cast<unsigned char>(text.front()))) text.remove_prefix(1);
    while (!text.empty() && std::isspace(static_cast<unsigned char>(text.back()))) text.remove_suffix(1);
    return text;
}

// Splits at '\n' and drops a '\r' before it. A final newline yields one more empty line: "a\n"
// gives "a" and "", and empty text gives a single empty line.
std::vector<std::string> split_lines(std::string_view text) {
    std::vector<std::string> lines;
    size_t start = 0;
    while (start <= text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string_view::npos) end = text.size();
        std::string line(text.substr(start, end - start));
        if (!line.empty() && line.back() == '\r') line.pop_back();
        lines.push_back(std::move(line));
        // At the end of the text this becomes size + 1, which ends the loop.
        start = end + 1;
    }
    return lines;
}

ComposeError error_at(std::string_view name, size_t line, std::string_view what) {
    return ComposeError{fmt::format("{}:{}: {}", name, line, what)};
}

// Finds the path without evaluating conditionals, so a module can be registered before any shader
// defs are known. The first directive that has a path wins; one without a path is passed over.
std::optional<std::string> declared_import_path(std::string_view text) {
    for (const std::string& line : split_lines(text)) {
        std::string_view rest = trim(line);
        if (rest.empty() || rest.front() != '#') continue;
        rest = trim(rest.substr(1));
        constexpr std::string_view DIRECTIVE = "define_import_path";
        if (!rest.starts_with(DIRECTIVE)) continue;
        rest = trim(rest.substr(DIRECTIVE.size()));
        size_t end = 0;
        // Stops at the first character that cannot belong to a path, so `a::b // note` gives
        // "a::b".
        while (end < rest.size() && (std::isalnum(static_cast<unsigned char>(rest[end])) || rest[end] == '_' ||
                                     rest[end] == ':')) {
            ++end;
        }
        if (end > 0) return std::string(rest.substr(0, end));
    }
    return std::nullopt;
}

// Makes one pass with a stack of open conditionals. Lines it handles and lines in inactive
// branches are emptied, not removed. Directives it does not know, such as #define, stay in active
// code for the GLSL compiler.
std::expected<Prepared, ComposeError> preprocess(const ShaderSource& source, std::span<const ShaderDef> defs) {
    struct Conditional {
        // Whether the code around the #if is active; if not, none of its branches can become
        // active.
        bool parent_active;
        bool taken;  // some branch was active
        bool active;
        // Where the conditional was opened, reported if it is not closed.
        size_t line;
    };
    Prepared prepared{.name = source.name, .lines = split_lines(source.text)};
    std::vector<Conditional> stack;
    // Checking the innermost level is enough, since its flag already includes that of its parent.
    auto active = [&] { return stack.empty() || stack.back().active; };

    for (size_t index = 0; index < prepared.lines.size(); ++index) {
        std::string& line = prepared.lines[index];
        const size_t number = index + 1;
        std::string_view text = trim(line);
        if (text.empty() || text.front() != '#') {
            if (!active()) line.clear();
            continue;
        }
        std::string_view rest = trim(text.substr(1));
        size_t word_end = 0;
        while (word_end < rest.size() && (std::isalnum(static_cast<unsigned char>(rest[word_end])) || rest[word_end] == '_')) {
            ++word_end;
        }
        const std::string_view directive = rest.substr(0, word_end);
        std::string_view argument = rest.substr(word_end);
        // Cuts a trailing comment. find gives npos when there is none, so the minimum picks the
        // earlier marker or keeps the whole argument.
        argument = trim(argument.substr(0, std::min(argument.find("//"), argument.find("/*"))));

        // Conditionals are tracked in inactive code as well, or a nested #endif would close the
        // wrong #if.
        if (directive == "ifdef" || directive == "ifndef" || directive == "if") {
            bool value = false;
            if (directive == "if") {
                auto result = evaluate_condition(argument, defs);
                if (!result) return std::unexpected(error_at(source.name, number, "#if " + result.error()));
                value = *result;
            } else {
                // Comparing the two booleans covers both directives: for an undefined name,
                // #ifndef gives false == false, which is true.
                value = (find_shader_def(defs, argument) != nullptr) == (directive == "ifdef");
            }
            // Read before the push, after which active() would describe the new level instead of
            // the surrounding one.
            const bool parent = active();
            stack.push_back({parent, value, parent && value, number});
            line.clear();
            continue;
        }
        if (directive == "elif" || directive == "else") {
            if (stack.empty()) return std::unexpected(error_at(source.name, number, fmt::format("#{} without #if", directive)));
            Conditional& top = stack.back();
            bool value = true;
            if (directive == "elif") {
                auto result = evaluate_condition(argument, defs);
                if (!result) return std::unexpected(error_at(source.name, number, "#elif " + result.error()));
                value = *result;
            }
            // `active` must be computed before `taken` is updated, or a true #elif would block
            // itself. For a false #if, a true #elif and an #else, active goes false, true, false
            // while taken goes false, true, true.
            top.active = top.parent_active && !top.taken && value;
            top.taken = top.taken || value;
            line.clear();
            continue;
        }
        if (directive == "endif") {
            if (stack.empty()) return std::unexpected(error_at(source.name, number, "#endif without #if"));
            stack.pop_back();
            line.clear();
            continue;
        }
        // Drops the remaining directives in inactive branches, so an #import behind a false
        // condition loads nothing.
        if (!active()) {
            line.clear();
            continue;
        }
        if (directive == "define_import_path") {
            // `argument` is a view into `line`, so it has to be copied before the line is cleared.
            prepared.import_path = std::string(argument);
            line.clear();
        } else if (directive == "import") {
            std::string_view target = argument;
            // A closing semicolon is optional.
            if (!target.empty() && target.back() == ';') target = trim(target.substr(0, target.size() - 1));
            Import import{.line = number};
            // `a::b as c` gives the path "a::b" and the alias "c".
            if (size_t as = target.find(" as "); as != std::string_view::npos) {
                import.alias = std::string(trim(target.substr(as + 4)));
                target = trim(target.substr(0, as));
            }
            import.path = std::string(target);
            if (import.path.empty()) return std::unexpected(error_at(source.name, number, "#import names no module"));
            prepared.imports.push_back(std::move(import));
            line.clear();
        } else if (directive == "version") {
            // Dropped because compose() writes its own #version as the first line of the output.
            line.clear();
        } else if (directive == "extension") {
            // Collected so that compose() can put it ahead of all code, where GLSL requires it.
            // `text` views `line`, so the copy comes before the clear.
            prepared.extensions.emplace_back(text);
            line.clear();
        }
    }
    // The top of the stack is the innermost conditional still open.
    if (!stack.empty()) {
        return std::unexpected(error_at(source.name, stack.back().line, "#if without #endif"));
    }
    return prepared;
}

// ---- [names] ----

bool is_identifier_start(char c) { return std::isalpha(static_cast<unsigned char>(c)) || c == '_'; }
bool is_identifier_char(char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_'; }

// GLSL type names and qualifiers, which are never names a module declares.
bool is_builtin_type(std::string_view name) {
    static const std::set<std::string_view> KEYWORDS = {
        "void",  "bool",     "int",       "uint",     "float",  "double", "const",   "in",
        "out",   "inout",    "uniform",   "buffer",   "readonly", "writeonly", "coherent", "flat",
        "highp", "mediump",  "lowp",      "precision", "struct", "return", "layout",  "shared"};
    if (KEYWORDS.contains(name)) return true;
    // A substring test covers the prefixed and suffixed forms, such as isampler2D and uimage3D.
    if (name.find("sampler") != std::string_view::npos || name.find("texture") != std::string_view::npos ||
        name.find("image") != std::string_view::npos) {
        return true;
    }
    auto dimension = [](char c) { return c >= '2' && c <= '4'; };
    std::string_view rest = name;
    if (!rest.empty() && (rest.front() == 'b' || rest.front() == 'i' || rest.front() == 'u' || rest.front() == 'd')) {
        // The prefix is dropped just when "vec" follows, so ivec3 is checked as vec3 while other
        // names stay whole.
        if (rest.substr(1).starts_with("vec")) rest.remove_prefix(1);
    }
    if (rest.size() == 4 && rest.starts_with("vec") && dimension(rest[3])) return true;
    if (name.starts_with("dmat")) rest = name.substr(1);
    if (rest.starts_with("mat") && rest.size() >= 4 && dimension(rest[3])) {
        // Accepts mat4 and mat4x3. For dmat3x4, `rest` is "mat3x4": six characters with the
        // dimensions 3 and 4 around the 'x'.
        return rest.size() == 4 || (rest.size() == 6 && rest[4] == 'x' && dimension(rest[5]));
    }
    return false;
}

// Punctuation is one character per token, and a number is stored as "0", since callers need its
// place but not its value.
struct Token {
    std::string text;
    bool identifier = false;
};

// Tokens of GLSL text without comments and preprocessor lines.
std::vector<Token> tokenize(std::string_view text) {
    std::vector<Token> tokens;
    // Stays true across leading spaces, so an indented '#' still begins a preprocessor line.
    bool line_start = true;
    for (size_t i = 0; i < text.size();) {
        char c = text[i];
        if (c == '\n') {
            line_start = true;
            ++i;
            continue;
        }
        if (std::isspace(static_cast<unsigned char>(c))) {
            ++i;
            continue;
        }
        if (line_start && c == '#') {
            while (i < text.size() && text[i] != '\n') ++i;
            continue;
        }
        line_start = false;
        if (text.substr(i, 2) == "//") {
            while (i < text.size() && text[i] != '\n') ++i;
        } else if (text.substr(i, 2) == "/*") {
            size_t end = text.find("*/", i + 2);
            // An unterminated comment swallows the rest of the text.
            i = end == std::string_view::npos ? text.size() : end + 2;
        } else if (is_identifier_start(c)) {
            size_t start = i;
            while (i < text.size() && is_identifier_char(text[i])) ++i;
            tokens.push_back({std::string(text.substr(start, i - start)), true});
        } else if (std::isdigit(static_cast<unsigned char>(c))) {
            while (i < text.size() && (is_identifier_char(text[i]) || text[i] == '.')) ++i;
            // The whole literal is consumed, so the f in 1.0f or the x1F in 0x1F does not turn
            // into an identifier.
            tokens.push_back({"0", false});
        } else {
            tokens.push_back({std::string(1, c), false});
            ++i;
        }
    }
    return tokens;
}

// Names a module declares at file scope: functions, structs, blocks and their instances, constants
// and global variables.
std::set<std::string, std::less<>> top_level_names(std::string_view text) {
    std::set<std::string, std::less<>> names;
    const std::vector<Token> tokens = tokenize(text);
    // Both depths must be 0 for file scope. This leaves out parameters, locals, and struct and
    // block members.
    int braces = 0;
    int parens = 0;
    for (size_t i = 0; i < tokens.size(); ++i) {
        const Token& token = tokens[i];
        if (!token.identifier) {
            if (token.text == "{") ++braces;
            if (token.text == "}") --braces;
            if (token.text == "(") ++parens;
            if (token.text == ")") --parens;
            continue;
        }
        if (braces != 0 || parens != 0 || is_builtin_type(token.text)) continue;
        if (i + 1 >= tokens.size()) continue;
        const std::string& next = tokens[i + 1].text;
        // A function name comes after its return type, which separates `float fade(` from a name
        // that merely precedes a parenthesis.
        const bool after_identifier = i > 0 && tokens[i - 1].identifier;
        // The token that follows decides. In `uniform Block { ... } inst;` Block is found by the
        // "{" and inst by the ";". In `Light sun;` Light is followed by another identifier and is
        // skipped, while sun is taken.
        if ((next == "(" && after_identifier) || next == "{" || next == "=" || next == ";" || next == "," ||
            next == "[") {
            if (token.text != "main") names.insert(token.text);
        }
    }
    return names;
}

// Definitions and references both go through this function, which is how they end up with the same
// name. "math::noise" and "fbm" give "qx_math__noise", collapsed to "qx_math_noise", and then
// "qx_math_noise_fbm".
std::string mangle(std::string_view import_path, std::string_view item) {
    std::string result = "qx_";
    for (char c : import_path) result += c == ':' ? '_' : c;
    // "a::b" gives "a__b"; collapse to single underscores to stay clear of GLSL's reserved "__".
    result.erase(std::unique(result.begin(), result.end(), [](char a, char b) { return a == '_' && b == '_'; }),
                 result.end());
    return result + "_" + std::string(item);
}

// Rewrites identifiers outside comments and preprocessor lines. `replace` gets a plain or
// qualified name (a::b::c) and whether it follows a '.', and returns its replacement (or nothing
// to keep it); an error ends the rewrite.
using Replace = std::function<std::expected<std::optional<std::string>, std::string>(std::string_view, bool)>;

std::expected<std::string, std::string> rewrite(std::string_view text, const Replace& replace) {
    std::string out;
    // Leaves an eighth extra, as mangled names are longer than the originals.
    out.reserve(text.size() + text.size() / 8);
    bool line_start = true;
    char previous = 0;  // last non-space character copied outside comments
    for (size_t i = 0; i < text.size();) {
        char c = text[i];
        if (c == '\n') {
            line_start = true;
            out += c;
            ++i;
            continue;
        }
        // Spaces leave `previous` alone, so the second name in `light . color` still counts as
        // following a '.'.
        if (std::isspace(static_cast<unsigned char>(c))) {
            out += c;
            ++i;
            continue;
        }
        if (line_start && c == '#') {
            size_t end = text.find('\n', i);
            if (end == std::string_view::npos) end = text.size();
            out += text.substr(i, end - i);
            i = end;
            continue;
        }
        line_start = false;
        if (text.substr(i, 2) == "//") {
            size_t end = text.find('\n', i);
            if (end == std::string_view::npos) end = text.size();
            out += text.substr(i, end - i);
            i = end;
        } else if (text.substr(i, 2) == "/*") {
            size_t end = text.find("*/", i + 2);
            end = end == std::string_view::npos ? text.size() : end + 2;
            out += text.substr(i, end - i);
            i = end;
        } else if (is_identifier_start(c)) {
            size_t start = i;
            while (true) {
                while (i < text.size() && is_identifier_char(text[i])) ++i;
                // Takes a::b::c as one name, so that `replace` sees the whole qualifier. The "::"
                // is included when an identifier starts right after it.
                if (text.substr(i, 2) == "::" && i + 2 < text.size() && is_identifier_start(text[i + 2])) {
                    i += 2;
                    continue;
                }
                break;
            }
            std::string_view name = text.substr(start, i - start);
            auto replaced = replace(name, previous == '.');
            if (!replaced) return std::unexpected(replaced.error());
            out += replaced->has_value() ? std::string_view(**replaced) : name;
            // Any value other than '.' would do here; it marks that the last thing copied was a
            // name.
            previous = 'a';
        } else if (std::isdigit(static_cast<unsigned char>(c))) {
            // Copied whole, so letters inside a literal are not offered to `replace`, and its
            // decimal point is not taken for member access.
            size_t start = i;
            while (i < text.size() && (is_identifier_char(text[i]) || text[i] == '.')) ++i;
            out += text.substr(start, i - start);
            previous = '0';
        } else {
            out += c;
            previous = c;
            ++i;
        }
    }
    return out;
}

// Every line gets a newline, the last one too, so a #line marker appended afterwards starts on its
// own line.
std::string join_lines(const std::vector<std::string>& lines) {
    std::string text;
    for (const auto& line : lines) {
        text += line;
        text += '\n';
    }
    return text;
}

}  // namespace

// ---- [compose] ----

std::expected<void, ComposeError> ShaderComposer::add_module(const ShaderSource& source) {
    // Parsed before the lock is taken, so a text without a path fails without holding up other
    // threads.
    auto path = declared_import_path(source.text);
    if (!path) return std::unexpected(ComposeError{fmt::format("{}: no #define_import_path", source.name)});
    std::unique_lock lock(mutex_);
    // Registering the same path again replaces the module; later compose() calls use the new text.
    modules_[*path] = source;
    return {};
}

bool ShaderComposer::has_module(std::string_view import_path) const {
    std::shared_lock lock(mutex_);
    return modules_.contains(import_path);
}

std::expected<std::string, ComposeError> ShaderComposer::compose(const ShaderSource& shader,
                                                                 std::span<const ShaderDef> defs,
                                                                 std::string_view entry_point) const {
    auto top = preprocess(shader, defs);
    if (!top) return std::unexpected(top.error());

    // Modules in dependency order, each once.
    std::vector<Prepared> modules;
    // `done` holds modules already placed in the output order, `visiting` the chain of imports now
    // being followed. Meeting a path in `visiting` again means a cycle.
    std::set<std::string, std::less<>> done;
    std::vector<std::string> visiting;
    // A std::function, so that the lambda can call itself by name.
    std::function<std::expected<void, ComposeError>(const Prepared&)> visit =
        [&](const Prepared& importer) -> std::expected<void, ComposeError> {
        for (const Import& import : importer.imports) {
            // Handles shared imports: if the shader imports A and B and both import C, the order
            // is C, A, B and the second request for C ends here.
            if (done.contains(import.path)) continue;
            if (std::ranges::find(visiting, import.path) != visiting.end()) {
                return std::unexpected(error_at(importer.name, import.line, "import cycle through " + import.path));
            }
            ShaderSource source;
            {
                std::shared_lock lock(mutex_);
                auto found = modules_.find(import.path);
                if (found == modules_.end()) {
                    return std::unexpected(error_at(importer.name, import.line, "unknown module " + import.path));
                }
                // Copied so that the lock can be released before preprocessing and recursion; the
                // nested visit takes the same lock again.
                source = found->second;
            }
            auto module = preprocess(source, defs);
            if (!module) return std::unexpected(module.error());
            visiting.push_back(import.path);
            if (auto nested = visit(*module); !nested) return nested;
            visiting.pop_back();
            done.insert(import.path);
            // Appended after its own imports have been visited, so each module comes after what it
            // depends on, as GLSL needs declarations before use.
            modules.push_back(std::move(*module));
        }
        return {};
    };
    if (auto result = visit(*top); !result) return std::unexpected(result.error());

    // Rewrites one text: its own top-level names (modules only) and its qualified references.
    auto rename = [&](const Prepared& unit) -> std::expected<std::string, ComposeError> {
        // Maps each spelling of a module allowed in this unit to its full path. It is built from
        // the unit's own imports, so a module imported by another module is not visible here.
        std::map<std::string, std::string, std::less<>> prefixes;
        for (const Import& import : unit.imports) {
            prefixes[import.path] = import.path;
            if (!import.alias.empty()) {
                prefixes[import.alias] = import.path;
            } else if (size_t last = import.path.rfind("::"); last != std::string::npos) {
                // `#import math::noise` allows both math::noise::fbm and noise::fbm. emplace does
                // not overwrite, so when two imports share a last segment the first one keeps the
                // short form.
                prefixes.emplace(import.path.substr(last + 2), import.path);
            }
        }
        const std::string text = join_lines(unit.lines);
        // The top-level shader has no import path and keeps its own names, including its entry
        // point.
        const auto own = unit.import_path.empty() ? std::set<std::string, std::less<>>{} : top_level_names(text);
        auto result = rewrite(text, [&](std::string_view name, bool member)
                                        -> std::expected<std::optional<std::string>, std::string> {
            // Splits at the last "::", so math::noise::fbm becomes the module math::noise and the
            // item fbm.
            size_t split = name.rfind("::");
            if (split == std::string_view::npos) {
                // A name after a '.' is a field or a swizzle and keeps its spelling.
                if (!member && own.contains(name)) return mangle(unit.import_path, name);
                return std::nullopt;
            }
            auto prefix = prefixes.find(name.substr(0, split));
            if (prefix == prefixes.end()) {
                return std::unexpected(fmt::format("{} names a module that is not imported", name));
            }
            // Whether the module declares the item is not checked here; a missing one shows up as
            // an undeclared name when the GLSL is compiled.
            return mangle(prefix->second, name.substr(split + 2));
        });
        if (!result) return std::unexpected(ComposeError{fmt::format("{}: {}", unit.name, result.error())});
        return std::move(*result);
    };

    // GLSL wants #version before everything else. The extension permits file names in #line, which
    // the markers below rely on.
    std::string out = "#version 450\n#extension GL_GOOGLE_cpp_style_line_directive : require\n";
    // A set, so an extension line requested in the same words by several modules is written once.
    std::set<std::string> extensions;
    for (const auto& unit : modules) extensions.insert(unit.extensions.begin(), unit.extensions.end());
    extensions.insert(top->extensions.begin(), top->extensions.end());
    for (const auto& extension : extensions) out += extension + "\n";
    // Written ahead of the modules, so every text sees the same definitions. A def for which
    // define_line() gives an empty string adds nothing.
    for (const ShaderDef& def : defs) {
        if (std::string line = define_line(def); !line.empty()) out += line + "\n";
    }
    for (const Prepared& module : modules) {
        auto text = rename(module);
        if (!text) return std::unexpected(text.error());
        // Restarts the numbering, so compiler errors name the module and the line in its own
        // source.
        out += fmt::format("#line 1 \"{}\"\n", module.name);
        out += *text;
    }
    auto text = rename(*top);
    if (!text) return std::unexpected(text.error());
    // Placed after the modules so that it affects the top-level shader alone. For the entry point
    // "fs_main" it writes `#define fs_main main`, matching the "main" that compile_glsl() asks
    // for. It precedes the #line marker and so does not shift the shader's line numbers.
    if (entry_point != "main") out += fmt::format("#define {} main\n", entry_point);
    out += fmt::format("#line 1 \"{}\"\n", shader.name);
    out += *text;
    return out;
}

}  // namespace qx::gpu
