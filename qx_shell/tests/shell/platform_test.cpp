// Clipboard text and the URL check before a URL reaches the desktop's handler.

#include "shell_support.hpp"
#include "qx_shell/window/clipboard.hpp"
#include "window/open_url.hpp"

namespace qx::engine::testing {
namespace {

TEST(OpenUrl, OnlyUrlsWithASchemeAndNoControlCharactersPass) {
    const std::vector<std::pair<std::string, bool>> cases = {
        {"https://example.org/a b?c=d#e", true},
        {"mailto:someone@example.org", true},
        {"x-scheme+1.2:rest", true},
        {"", false},
        {"example.org", false},             // no scheme
        {":nothing", false},                // empty scheme
        {"-option:https://x", false},       // could read as an option
        {"1http://x", false},               // scheme must start with a letter
        {"ht tp://x", false},
        {"https://x\n--new-window", false},  // a second line
        {std::string("https://x\0y", 11), false},
        {"https://x\x7f", false},
    };
    for (const auto& [url, ok] : cases) EXPECT_EQ(shell::check_url(url).has_value(), ok) << url;
    EXPECT_FALSE(shell::open_url("--help").has_value());
}

TEST(Clipboard, TextRoundTripsThroughTheSystemClipboard) {
    Script script;
    script.then("copied and pasted", [](World&) {
        const std::string text = "Nimbrel \xE2\x9C\x93 clipboard";
        EXPECT_TRUE(shell::set_clipboard_text(text).has_value());
        const auto pasted = shell::clipboard_text();
        EXPECT_TRUE(pasted.has_value());
        EXPECT_EQ(pasted.value_or(""), text);
        EXPECT_FALSE(shell::set_clipboard_text(std::string("a\0b", 3)).has_value());
        return true;
    })
        .then("done", [](World& w) {
            w.resource_mut<Events<AppExit>>().send(AppExit::success());
            return true;
        });
    App app = make_window_app(shell::Window{}, std::move(script));
    EXPECT_EQ(app.run().code, 0);
}

}  // namespace
}  // namespace qx::engine::testing
