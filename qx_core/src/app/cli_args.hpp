#pragma once
// The command line: "--version", "--" and the document to open.

#include <filesystem>
#include <optional>
#include <span>
#include <string_view>

namespace qx::core::app {

// Resource: what the command line asked for.
struct CliArgs {
    std::optional<std::filesystem::path> path;  // the document to open; bytes as given
    bool version = false;                       // "--version" was given (before any "--")
};

// Reads argv without the program's own name (argv[0] is skipped). Never fails: arguments that
// look like options but are none, and arguments that are not valid UTF-8, are positional; the
// first positional argument is the path, later ones are dropped.
CliArgs parse_cli_args(std::span<const char* const> argv);

}  // namespace qx::core::app
