/*
 * Lets the toolkit copy and paste through SDL's clipboard; the text read last lives in the
 * caller's SdlClipboard.
 */
#include "qx_gui/clipboard.hpp"

#include <SDL.h>
#include <spdlog/spdlog.h>

namespace qx::gui {
namespace {

const char* get_clipboard_text(void* user_data) {
    auto& clipboard = *static_cast<SdlClipboard*>(user_data);
    char* text = SDL_GetClipboardText();  // "" when empty or on failure, never null
    // This copy outlives SDL's buffer, so the returned pointer holds until the next read.
    clipboard.last_read = text != nullptr ? text : "";
    SDL_free(text);
    return clipboard.last_read.c_str();
}

void set_clipboard_text(void*, const char* text) {
    if (SDL_SetClipboardText(text) != 0) {
        spdlog::warn("copying to the clipboard failed: {}", SDL_GetError());
    }
}

}  // namespace

void use_sdl_clipboard(ImGuiIO& io, SdlClipboard& clipboard) {
    // Only the address is stored, so `clipboard` must outlive these callbacks.
    io.ClipboardUserData = &clipboard;
    io.GetClipboardTextFn = get_clipboard_text;
    io.SetClipboardTextFn = set_clipboard_text;
}

}  // namespace qx::gui
