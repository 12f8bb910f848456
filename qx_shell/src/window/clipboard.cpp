/*
 * Reads and writes the system clipboard's text through SDL, returning SDL's message on failure.
 */
#include "qx_shell/window/clipboard.hpp"

#include <SDL2/SDL.h>

namespace qx::shell {

std::expected<std::string, std::string> clipboard_text() {
    if (!SDL_HasClipboardText()) return std::string();
    char* text = SDL_GetClipboardText();
    if (!text) return std::unexpected(std::string(SDL_GetError()));
    std::string out(text);
    SDL_free(text);
    return out;
}

std::expected<void, std::string> set_clipboard_text(const std::string& text) {
    // SDL takes a C string, which would end at the first NUL and silently lose the rest.
    if (text.find('\0') != std::string::npos) return std::unexpected(std::string("text holds a NUL character"));
    if (SDL_SetClipboardText(text.c_str()) != 0) return std::unexpected(std::string(SDL_GetError()));
    return {};
}

}  // namespace qx::shell
