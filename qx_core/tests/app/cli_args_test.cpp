/*
 * Runs tables of inputs through the command-line parser and the UTF-8 check, comparing each result
 * with the one listed beside it. The parser cases pin down one path and a version flag per command
 * line, and the byte cases pin down which sequences count as well-formed. Cases share no state,
 * and a failed expectation prints its input.
 */
#include "app/cli_args.hpp"
#include "qx_base/utf8.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace qx::core::app {
namespace {

TEST(CliArgs, OptionsPathsAndTheEndOfOptions) {
    struct Case {
        std::vector<const char*> args;  // after the program name
        std::optional<std::string> path;
        bool version;
    };
    // The first argument that is not an option becomes the path and later ones are dropped. The
    // first "--" ends the options, so in {"--", "--"} the second one is the path. Unknown or
    // differently cased options are taken as paths too.
    const std::vector<Case> cases = {
        {{}, std::nullopt, false},
        {{"a.pdf", "b.pdf"}, "a.pdf", false},
        {{"--version"}, std::nullopt, true},
        {{"--version", "a.pdf"}, "a.pdf", true},
        {{"a.pdf", "--version"}, "a.pdf", true},
        {{"--", "--version"}, "--version", false},
        {{"--", "--"}, "--", false},
        {{"--", "a.pdf", "--version"}, "a.pdf", false},
        {{"--Version"}, "--Version", false},
        {{"-v", "a.pdf"}, "-v", false},
        {{"--foo"}, "--foo", false},
        {{"my file.pdf"}, "my file.pdf", false},
        {{""}, "", false},
        {{"\xff--version"}, "\xff--version", false},
        {{"caf\xc3\xa9.pdf"}, "caf\xc3\xa9.pdf", false},
        {{"--version\xff"}, "--version\xff", false},  // not valid UTF-8: never an option
    };
    for (const auto& c : cases) {
        std::vector<const char*> argv{"nimbrel"};
        argv.insert(argv.end(), c.args.begin(), c.args.end());
        const auto parsed = parse_cli_args(argv);
        const std::string label = c.args.empty() ? "(none)" : c.args.front();
        EXPECT_EQ(parsed.version, c.version) << label;
        // Stops here on a mismatch, since the path is dereferenced next. An empty argument still
        // counts as a path.
        ASSERT_EQ(parsed.path.has_value(), c.path.has_value()) << label;
        if (c.path) {
            EXPECT_EQ(parsed.path->native(), *c.path) << label;
        }
    }
}

TEST(CliArgs, Utf8ValidityIsStrict) {
    struct Case {
        const char* bytes;
        bool valid;
    };
    // Overlong example: C0 AF carries the bits of 0x2F, which fits in one byte. ED A0 80 would be
    // U+D800 and F4 90 80 80 would be U+110000.
    for (const auto& c : std::vector<Case>{{"plain", true},
                                           {"\xc3\xa9", true},
                                           {"\xf0\x9f\x98\x80", true},     // U+1F600
                                           {"\xc0\xaf", false},            // overlong '/'
                                           {"\xe0\x80\xaf", false},        // overlong
                                           {"\xed\xa0\x80", false},        // surrogate
                                           {"\xf4\x90\x80\x80", false},    // above U+10FFFF
                                           {"\xc3", false},                // truncated
                                           {"\x80", false},                // lone continuation
                                           {"\xf8\x88\x80\x80\x80", false}}) {
        EXPECT_EQ(base::is_valid_utf8(c.bytes), c.valid) << c.bytes;
    }
}

}  // namespace
}  // namespace qx::core::app
