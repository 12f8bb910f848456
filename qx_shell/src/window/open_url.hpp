#pragma once
// Opens a URL in the desktop's default handler (xdg-open on Linux, started without a shell).
// Only absolute URLs with a scheme of letters, digits, '+', '-', '.' are passed on, and none with
// control characters, so the text can never reach the handler as an option or a second argument.

#include <expected>
#include <string>
#include <string_view>

namespace qx::shell {

std::expected<void, std::string> check_url(std::string_view url);
std::expected<void, std::string> open_url(std::string_view url);

}  // namespace qx::shell
