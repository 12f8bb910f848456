/*
 * Sorts the arguments into the version flag and one document path in a single pass.
 */
#include "app/cli_args.hpp"

#include "qx_base/utf8.hpp"

#include <cstdint>

namespace qx::core::app {

CliArgs parse_cli_args(std::span<const char* const> argv) {
    CliArgs args;
    bool options = true;
    for (std::size_t i = 1; i < argv.size(); ++i) {
        const std::string_view arg = argv[i] ? argv[i] : "";
        if (options && base::is_valid_utf8(arg)) {
            if (arg == "--") {
                options = false;
                continue;
            }
            if (arg == "--version") {
                args.version = true;
                continue;
            }
        }
        // Options still count after the path: "a.pdf b.pdf --version" gives a.pdf and sets
        // version, while "-- --version" opens a file of that name.
        if (!args.path) args.path = std::filesystem::path(std::string(arg));
    }
    return args;
}

}  // namespace qx::core::app
