/*
 * Turns a set of named shader definitions into #define lines and evaluates the conditions that
 * test them. A condition string goes through a one-pass recursive descent parser that computes its
 * result while reading, with no syntax tree in between. Lookups by the parser share one rule: a
 * bool definition set to false counts as not defined. Syntax errors travel back as strings through
 * std::expected instead of exceptions.
 */
#include "qx_gpu/shader_defs.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <cctype>
#include <charconv>

namespace qx::gpu {

// Returns a pointer into the caller's span, so it lives as long as that storage. The first entry
// with the name decides: a false bool placed first hides a later true one of the same name.
const ShaderDef* find_shader_def(std::span<const ShaderDef> defs, std::string_view name) {
    auto found = std::ranges::find_if(defs, [&](const ShaderDef& def) { return def.name == name; });
    if (found == defs.end()) return nullptr;
    if (const bool* flag = std::get_if<bool>(&found->value); flag && !*flag) return nullptr;
    return &*found;
}

// A true bool gives "#define NAME 1" and a false one an empty string, so #ifdef agrees with
// find_shader_def. An unsigned 4 becomes "4u", which keeps the literal unsigned in the shader.
std::string define_line(const ShaderDef& def) {
    return std::visit(
        [&](auto value) -> std::string {
            using T = decltype(value);
            if constexpr (std::is_same_v<T, bool>) {
                return value ? fmt::format("#define {} 1", def.name) : std::string{};
            } else if constexpr (std::is_same_v<T, uint32_t>) {
                return fmt::format("#define {} {}u", def.name, value);
            } else {
                return fmt::format("#define {} {}", def.name, value);
            }
        },
        def.value);
}

namespace {

// Recursive descent over: or -> and -> comparison -> unary -> primary.
class ConditionParser {
public:
    ConditionParser(std::string_view text, std::span<const ShaderDef> defs) : text_(text), defs_(defs) {}

    // Text left over after a complete expression is an error, so "A B" fails at "B" and does not
    // quietly evaluate to A.
    std::expected<bool, std::string> run() {
        auto value = parse_or();
        if (!value) return std::unexpected(value.error());
        skip_space();
        if (pos_ != text_.size()) return std::unexpected(fmt::format("unexpected \"{}\"", text_.substr(pos_)));
        return *value != 0;
    }

private:
    using Result = std::expected<int64_t, std::string>;

    void skip_space() {
        while (pos_ < text_.size() && std::isspace(static_cast<unsigned char>(text_[pos_]))) ++pos_;
    }
    // Skips leading space and advances past the token only on a match. On a mismatch just the
    // space is consumed, so callers can try one token after another.
    bool take(std::string_view token) {
        skip_space();
        if (text_.substr(pos_, token.size()) != token) return false;
        pos_ += token.size();
        return true;
    }
    std::string_view identifier() {
        skip_space();
        size_t start = pos_;
        while (pos_ < text_.size() && (std::isalnum(static_cast<unsigned char>(text_[pos_])) || text_[pos_] == '_')) {
            ++pos_;
        }
        return text_.substr(start, pos_ - start);
    }

    // The right side is parsed even when the left already decides the result, because the text
    // must be consumed and its errors reported.
    Result parse_or() {
        auto left = parse_and();
        while (left && take("||")) {
            auto right = parse_and();
            if (!right) return right;
            left = (*left || *right) ? 1 : 0;
        }
        return left;
    }
    Result parse_and() {
        auto left = parse_comparison();
        while (left && take("&&")) {
            auto right = parse_comparison();
            if (!right) return right;
            left = (*left && *right) ? 1 : 0;
        }
        return left;
    }
    Result parse_comparison() {
        auto left = parse_unary();
        if (!left) return left;
        // Two-character operators come first; otherwise "<=" would be taken as "<" and leave a
        // stray "=". Comparisons do not chain: in "1 < 2 < 3" the second "<" is left over and
        // run() rejects it.
        static constexpr std::string_view OPERATORS[] = {"==", "!=", "<=", ">=", "<", ">"};
        for (std::string_view op : OPERATORS) {
            if (!take(op)) continue;
            auto right = parse_unary();
            if (!right) return right;
            int64_t a = *left, b = *right;
            if (op == "==") return a == b;
            if (op == "!=") return a != b;
            if (op == "<=") return a <= b;
            if (op == ">=") return a >= b;
            if (op == "<") return a < b;
            return a > b;
        }
        return left;
    }
    // Binds tighter than comparison, so "!A == B" means (!A) == B. The result is normalised: !5 is
    // 0 and !!5 is 1.
    Result parse_unary() {
        if (take("!")) {
            auto value = parse_unary();
            if (!value) return value;
            return *value == 0 ? 1 : 0;
        }
        return parse_primary();
    }
    Result parse_primary() {
        if (take("(")) {
            auto value = parse_or();
            if (!value) return value;
            if (!take(")")) return std::unexpected(std::string("missing \")\""));
            return value;
        }
        skip_space();
        if (pos_ < text_.size() && std::isdigit(static_cast<unsigned char>(text_[pos_]))) {
            int64_t number = 0;
            // Reads decimal only: "16u" gives 16, while "0x10" reads 0 and leaves "x10" behind. A
            // value too big for int64_t is reported as a bad number.
            auto [end, error] = std::from_chars(text_.data() + pos_, text_.data() + text_.size(), number);
            if (error != std::errc{}) return std::unexpected(std::string("bad number"));
            pos_ = static_cast<size_t>(end - text_.data());
            if (pos_ < text_.size() && (text_[pos_] == 'u' || text_[pos_] == 'U')) ++pos_;
            return number;
        }
        std::string_view name = identifier();
        if (name.empty()) return std::unexpected(fmt::format("expected a value at \"{}\"", text_.substr(pos_)));
        if (name == "true") return 1;
        if (name == "false") return 0;
        if (name == "defined") {
            bool parenthesised = take("(");
            std::string_view tested = identifier();
            if (tested.empty()) return std::unexpected(std::string("defined needs a name"));
            if (parenthesised && !take(")")) return std::unexpected(std::string("missing \")\" after defined"));
            return find_shader_def(defs_, tested) ? 1 : 0;
        }
        const ShaderDef* def = find_shader_def(defs_, name);
        // An unknown name counts as 0, as in the C preprocessor, so "COUNT > 2" is simply false
        // when COUNT is not defined.
        if (!def) return 0;
        return std::visit([](auto value) { return static_cast<int64_t>(value); }, def->value);
    }

    std::string_view text_;
    std::span<const ShaderDef> defs_;
    size_t pos_ = 0;
};

}  // namespace

std::expected<bool, std::string> evaluate_condition(std::string_view expression, std::span<const ShaderDef> defs) {
    return ConditionParser(expression, defs).run();
}

}  // namespace qx::gpu
