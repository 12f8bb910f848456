// The link opener against a fake xdg-open first on PATH that records its arguments.

#include "app/external_link.hpp"
#include "app_support.hpp"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdlib>
#include <future>
#include <thread>

namespace qx::core::app {
namespace {

namespace fs = std::filesystem;

// A fake xdg-open that writes each argument followed by a NUL byte, and fails for "https://fail.test".
struct FakeXdgOpen {
    // Declared before the record, whose initial path is built from it.
    testing::TempDir dir;
    std::string old_path = std::getenv("PATH") ? std::getenv("PATH") : "";
    fs::path record = dir.path() / "arguments";

    FakeXdgOpen() {
        const fs::path script = dir.path() / "xdg-open";
        // The record appears whole, when the run is done (xdg-open runs detached).
        const std::string partial = record.string() + ".partial";
        // The partial file is created before the loop, so a run without arguments still leaves a
        // record. The rename comes before the exit status is chosen, so a failing run is recorded
        // as well.
        testing::write_file(script, "#!/bin/sh\n: > '" + partial + "'\nfor a in \"$@\"; do printf '%s\\0' \"$a\" >> '" +
                                        partial + "'; done\nmv '" + partial + "' '" + record.string() +
                                        "'\n[ \"$1\" = https://fail.test ] && exit 4\nexit 0\n");
        ::chmod(script.c_str(), 0755);
        ::setenv("PATH", (dir.path().string() + ":" + old_path).c_str(), 1);
    }
    // Runs before the directory member is removed, so PATH stops naming it first.
    ~FakeXdgOpen() { ::setenv("PATH", old_path.c_str(), 1); }

    // The recorded arguments, or none when xdg-open did not run.
    std::optional<std::vector<std::string>> arguments() const {
        if (!fs::exists(record)) return std::nullopt;
        std::vector<std::string> args;
        const std::string text = testing::read_file(record);
        // Splitting at NUL keeps line breaks inside an argument: "a\nb" followed by NUL is one
        // entry. Text after the last NUL is ignored.
        for (std::size_t start = 0, end; (end = text.find('\0', start)) != std::string::npos; start = end + 1) {
            args.push_back(text.substr(start, end - start));
        }
        return args;
    }
};

TEST(ExternalLink, HostileTextsReachXdgOpenAsOneArgumentOrNotAtAll) {
    FakeXdgOpen fake;
    struct Case {
        std::string link;
        bool opened;
    };
    const Case cases[] = {
        {"https://example.org/a?b=1&c=2", true},
        {"http://example.org/it's \"quoted\"", true},
        {"https://example.org/$(touch pwned); rm -rf ~", true},
        {"https://example.org/line\nbreak`id`", true},
        {"MAILTO:someone@example.org?subject=a;b", true},
        {"HtTpS://example.org", true},
        {"-https://example.org", false},
        {"--help", false},
        {"file:///etc/passwd", false},
        {"javascript:alert(1)", false},
        {"/usr/bin/xterm", false},
        {"$(touch pwned)", false},
        {"https:example.org", false},
        {"", false},
    };
    for (const Case& c : cases) {
        // Without this, the record of the previous case would pass for a run of this one.
        fs::remove(fake.record);
        open_external_link(c.link, false);
        // A refused link never starts xdg-open; a followed one records its run.
        for (int i = 0; c.opened && i < 400 && !fake.arguments(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(50));
        // A followed link has had up to 400 waits of 50 ms, 20 s in all, while a refused one is
        // looked up at once.
        const auto args = fake.arguments();
        EXPECT_EQ(args.has_value(), c.opened) << c.link;
        if (args) {
            // One element equal to the whole link shows that spaces, quotes and semicolons did not
            // split it, and that the scheme keeps its case.
            EXPECT_EQ(*args, std::vector<std::string>{c.link}) << c.link;
        }
    }
    // Two of the links hold a touch command with a relative name, which a shell expanding them in
    // this directory would have turned into this file.
    EXPECT_FALSE(fs::exists(fs::current_path() / "pwned"));

    fs::remove(fake.record);
    open_external_link("https://example.org", true);
    EXPECT_FALSE(fake.arguments().has_value()) << "disable_external_links refuses every link";
}

TEST(ExternalLink, ShellRoutineReportsAFailingOrMissingHandler) {
    {
        // Scoped to this block so that its destructor restores PATH before the second half reads
        // it.
        FakeXdgOpen fake;
        std::promise<std::string> failure;
        // The returned value only tells that the program started, so the failing link below has
        // one too; its exit status arrives through the callback.
        EXPECT_TRUE(open_with_shell("https://example.org", [](std::string why) { ADD_FAILURE() << why; }).has_value());
        // The exit is reaped on a thread of its own, which reports a failed one.
        ASSERT_TRUE(open_with_shell("https://fail.test", [&](std::string why) { failure.set_value(std::move(why)); })
                        .has_value());
        auto reported = failure.get_future();
        ASSERT_EQ(reported.wait_for(std::chrono::seconds(20)), std::future_status::ready);
        // The 4 is the exit code the fake script gives for this one link.
        EXPECT_EQ(reported.get(), "xdg-open exited with status 4");
    }
    const std::string old_path = std::getenv("PATH");
    testing::TempDir empty;
    ::setenv("PATH", empty.path().c_str(), 1);
    // PATH now names only an empty directory, so the lookup fails and the error is returned
    // directly. PATH is restored before the assertions, because a failed ASSERT leaves the test
    // early.
    const auto missing = open_with_shell("https://example.org");
    ::setenv("PATH", old_path.c_str(), 1);
    ASSERT_FALSE(missing.has_value());
    EXPECT_TRUE(missing.error().starts_with("xdg-open could not be started")) << missing.error();
}

TEST(ExternalLink, ControlCharactersAreEscapedForTheLogLine) {
    // Line feed, carriage return and tab get their short escapes; other control bytes become \x
    // and two lowercase hex digits, as 0x01 gives \x01. Quotes and the bytes of é pass unchanged.
    EXPECT_EQ(escape_control_characters("a\nb\rc\td\x1b[31m\x7f\x01 \"é\""), "a\\nb\\rc\\td\\x1b[31m\\x7f\\x01 \"é\"");
}

}  // namespace
}  // namespace qx::core::app
