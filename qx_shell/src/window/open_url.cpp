/*
 * Checks the text of a URL and hands it to SDL to open. open_url returns the error of check_url
 * unchanged, and SDL's own error text if the call fails.
 */
#include "window/open_url.hpp"

#include <SDL2/SDL.h>

#include <cctype>

namespace qx::shell {

std::expected<void, std::string> check_url(std::string_view url) {
    const auto colon = url.find(':');
    // An empty view has no colon and is turned away here, so reading url[0] below is in range.
    if (colon == std::string_view::npos || colon == 0) return std::unexpected(std::string("the URL has no scheme"));
    if (!std::isalpha(static_cast<unsigned char>(url[0]))) return std::unexpected(std::string("the URL's scheme must start with a letter"));
    for (char c : url.substr(0, colon)) {
        const auto u = static_cast<unsigned char>(c);
        if (!std::isalnum(u) && c != '+' && c != '-' && c != '.') {
            return std::unexpected(std::string("the URL's scheme holds a character outside letters, digits, '+', '-', '.'"));
        }
    }
    // NUL counts as a control character, so c_str() later ends where the view does.
    for (char c : url) {
        const auto u = static_cast<unsigned char>(c);
        if (u < 0x20 || u == 0x7f) return std::unexpected(std::string("the URL holds a control character"));
    }
    return {};
}

std::expected<void, std::string> open_url(std::string_view url) {
    if (auto ok = check_url(url); !ok) return ok;
    const std::string text(url);
    if (SDL_OpenURL(text.c_str()) != 0) return std::unexpected(std::string(SDL_GetError()));
    return {};
}

}  // namespace qx::shell
