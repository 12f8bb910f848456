#include "app/cli_args.hpp"

#include <cstdint>

namespace qx::core::app {

bool is_valid_utf8(std::string_view bytes) {
    std::size_t i = 0;
    while (i < bytes.size()) {
        const auto lead = static_cast<std::uint8_t>(bytes[i]);
        std::size_t length;
        std::uint32_t code;
        if (lead < 0x80) {
            ++i;
            continue;
        } else if ((lead & 0xe0) == 0xc0) {
            length = 2, code = lead & 0x1f;
        } else if ((lead & 0xf0) == 0xe0) {
            length = 3, code = lead & 0x0f;
        } else if ((lead & 0xf8) == 0xf0) {
            length = 4, code = lead & 0x07;
        } else {
            return false;
        }
        if (i + length > bytes.size()) return false;
        for (std::size_t k = 1; k < length; ++k) {
            const auto next = static_cast<std::uint8_t>(bytes[i + k]);
            if ((next & 0xc0) != 0x80) return false;
            code = code << 6 | (next & 0x3f);
        }
        static constexpr std::uint32_t SMALLEST[5] = {0, 0, 0x80, 0x800, 0x10000};
        if (code < SMALLEST[length] || code > 0x10ffff || (code >= 0xd800 && code <= 0xdfff)) return false;
        i += length;
    }
    return true;
}

CliArgs parse_cli_args(std::span<const char* const> argv) {
    CliArgs args;
    bool options = true;
    for (std::size_t i = 1; i < argv.size(); ++i) {
        const std::string_view arg = argv[i] ? argv[i] : "";
        if (options && is_valid_utf8(arg)) {
            if (arg == "--") {
                options = false;
                continue;
            }
            if (arg == "--version") {
                args.version = true;
                continue;
            }
        }
        if (!args.path) args.path = std::filesystem::path(std::string(arg));
    }
    return args;
}

}  // namespace qx::core::app
