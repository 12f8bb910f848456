// "Window.toml": the five-line form, strict reading and what load and save do on failure.

#include "settings/window_state.hpp"
#include "test_support.hpp"

#include <gtest/gtest.h>

namespace qx::core::settings {
namespace {

using testing::LogCapture;
using testing::read_file;
using testing::TempDir;
using testing::write_file;

// Each test gives the load and save functions an explicit path in its own temporary folder, then
// compares three things: the returned state, the exact bytes on disk and the captured log lines. A
// missing file is a normal first start and gets the default text below, while a file that cannot
// be read or parsed gives the default state plus one warning. The default text is compared byte
// for byte, so a change to a default value, the key order or the spacing fails here.
constexpr std::string_view DEFAULT_TEXT = "x = 320\ny = 180\nwidth = 1280\nheight = 720\nis_maximized = false\n";

TEST(WindowStateFile, FirstStartWritesTheDefaultSilently) {
    TempDir temp;
    // The "Nimbrel" folder is not created here, so the load has to create it as well as the file.
    const auto path = temp.path() / "Nimbrel" / "Window.toml";
    LogCapture log({"qx_core::utils::directories"});
    EXPECT_EQ(load_window_state_at(path), WindowState{});
    EXPECT_EQ(read_file(path), DEFAULT_TEXT);
    EXPECT_TRUE(log.lines().empty());
}

TEST(WindowStateFile, ReadsAnyOrderAndSpacingAndRoundTrips) {
    TempDir temp;
    const auto path = temp.path() / "Window.toml";
    // The unknown key `note` must be ignored rather than rejected, and x is the lowest value an
    // i32 can hold.
    write_file(path, "is_maximized=true\n  height   = 10\nwidth=20 # comment\nnote = \"left by another version\"\ny = -7\nx = -2147483648\n");
    const WindowState read = load_window_state_at(path);
    EXPECT_EQ(read, (WindowState{-2147483648, -7, 20, 10, true}));

    save_window_state_at(path, read);
    // Saving writes the five keys afresh in fixed order, so the comment and the `note` line are
    // gone.
    EXPECT_EQ(read_file(path), "x = -2147483648\ny = -7\nwidth = 20\nheight = 10\nis_maximized = true\n");
    EXPECT_EQ(load_window_state_at(path), read);
}

TEST(WindowStateFile, RejectsTheWholeFileOnAnyFault) {
    TempDir temp;
    const auto path = temp.path() / "Window.toml";
    struct Case {
        std::string text;
        std::string error;  // after the path
    };
    // Starts with a line break because it is appended straight after a width value; x and width
    // come from each case.
    const std::string rest = "\ny = 1\nheight = 1\nis_maximized = false\n";
    // Keys are case-sensitive: `IS_MAXIMIZED` does not count as `is_maximized`, which is then
    // missing. 3000000000 is above the i32 maximum of 2147483647. The byte c3 needs a continuation
    // byte, which 28 is not, so even a comment with it fails the read, as an IO error before any
    // parsing.
    const Case cases[]{
        {"x = 1\ny = 1\nwidth = 1\nheight = 1\n", "(Deserialization) missing field `is_maximized`"},
        {"", "(Deserialization) missing field `x`"},
        {"x = 1\nwidth = -5" + rest, "(Deserialization) invalid value: integer `-5`, expected u32"},
        {"x = 1\nwidth = 1280.0" + rest, "(Deserialization) invalid type: floating point `1280.0`, expected u32"},
        {"x = 3000000000\nwidth = 1" + rest, "(Deserialization) invalid value: integer `3000000000`, expected i32"},
        {"X = 1\nx = 1\nwidth = 1\nIS_MAXIMIZED = true\ny = 1\nheight = 1\n", "(Deserialization) missing field `is_maximized`"},
        {"x = [", "(Deserialization) "},
        {"x = 1 # \xc3\x28\n", "(IO) stream did not contain valid UTF-8"},
    };
    for (const Case& c : cases) {
        write_file(path, c.text);
        LogCapture log({"qx_core::utils::directories"});
        EXPECT_EQ(load_window_state_at(path), WindowState{}) << c.text;
        // An assertion that stops the test, since the first line is indexed below.
        ASSERT_EQ(log.lines().size(), 1U) << c.text;
        const std::string prefix = " WARN Failed to load window state at \"" + path.string() + "\": " + c.error;
        EXPECT_TRUE(log.lines()[0].starts_with(prefix)) << log.lines()[0];
        // Unlike a missing file, a faulty one must not be replaced by the default.
        EXPECT_EQ(read_file(path), c.text) << "the file must stay untouched";
    }
}

TEST(WindowStateFile, FailuresAreLoggedWithAndWithoutPath) {
    TempDir temp;
    // A regular file used as a parent folder makes the path below it fail with "Not a directory",
    // which must not pass for a first start.
    write_file(temp.path() / "plain", "x");
    const auto under_file = temp.path() / "plain" / "Window.toml";
    const auto folder = temp.path() / "Window.toml";
    // The child keeps the folder non-empty; the last check uses it to show that the failed save
    // left the folder's content alone.
    std::filesystem::create_directories(folder / "inside");
    struct Case {
        const char* name;
        std::function<void()> act;
        std::string line;
    };
    // The two save cases with a path end at "(IO) ", leaving the system's reason open.
    const Case cases[]{
        {"load without path", [] { (void)load_window_state_at(std::nullopt); },
         " WARN Failed to load window state: Could not find path"},
        {"save without path", [] { save_window_state_at(std::nullopt, {}); },
         " WARN Failed to save window state: Could not find path"},
        {"load under a file", [&] { (void)load_window_state_at(under_file); },
         " WARN Failed to load window state at \"" + under_file.string() + "\": (IO) Not a directory"},
        {"save under a file", [&] { save_window_state_at(under_file, {}); },
         " WARN Failed to save window state at \"" + under_file.string() + "\": (IO) "},
        {"load a folder", [&] { (void)load_window_state_at(folder); },
         " WARN Failed to load window state at \"" + folder.string() + "\": (IO) Is a directory"},
        {"save over a folder", [&] { save_window_state_at(folder, {}); },
         " WARN Failed to save window state at \"" + folder.string() + "\": (IO) "},
    };
    for (const Case& c : cases) {
        LogCapture log({"qx_core::utils::directories"});
        c.act();
        ASSERT_EQ(log.lines().size(), 1U) << c.name;
        EXPECT_TRUE(log.lines()[0].starts_with(c.line)) << c.name << "\n  " << log.lines()[0];
    }
    EXPECT_TRUE(std::filesystem::is_directory(folder / "inside"));
}

}  // namespace
}  // namespace qx::core::settings
