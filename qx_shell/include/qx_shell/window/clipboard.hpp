#pragma once
// The system clipboard (text). Main thread only, while the window plugin's SDL is running.

#include <expected>
#include <string>

namespace qx::shell {

std::expected<std::string, std::string> clipboard_text();  // "" when the clipboard holds no text
std::expected<void, std::string> set_clipboard_text(const std::string& text);

}  // namespace qx::shell
