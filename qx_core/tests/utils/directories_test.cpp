// The data folder from the environment, the once-kept paths, and the file-error log line.

#include "test_support.hpp"
#include "utils/directories.hpp"

#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

namespace qx::core::utils {
namespace {

using testing::LogCapture;

// Sets an environment variable (or unsets it, for none) for the life of the object.
class ScopedEnv {
public:
    // The old value is copied into a string before the variable changes, since setenv may
    // invalidate the pointer getenv returned. A null value unsets the variable while "" sets it to
    // empty, and the cases below need both. Only the pointer to the name is kept, so the name must
    // outlive the object, as string literals do.
    ScopedEnv(const char* name, const char* value) : name_(name) {
        if (const char* old = std::getenv(name)) old_ = old;
        value ? ::setenv(name, value, 1) : ::unsetenv(name);
    }
    // A variable that was absent before is unset again, not left set to an empty string.
    ~ScopedEnv() { old_ ? ::setenv(name_, old_->c_str(), 1) : ::unsetenv(name_); }
    // A copy would restore the variable a second time, at the end of its own life.
    ScopedEnv(const ScopedEnv&) = delete;
    ScopedEnv& operator=(const ScopedEnv&) = delete;

private:
    const char* name_;
    std::optional<std::string> old_;
};

TEST(DataFolder, ComesFromTheEnvironment) {
    struct Case {
        const char* xdg;
        const char* home;
        OptionalPath expected;
    };
    // An absolute XDG_DATA_HOME wins, with or without a trailing slash. When it is relative, empty
    // or unset, .local/share under HOME is used, and without an absolute HOME there is no folder
    // at all.
    const Case cases[]{
        {"/data", "/home/u", "/data/Nimbrel"},
        {"/data/", "/home/u", "/data/Nimbrel"},
        {"relative", "/home/u", "/home/u/.local/share/Nimbrel"},
        {"", "/home/u", "/home/u/.local/share/Nimbrel"},
        {nullptr, "/home/u", "/home/u/.local/share/Nimbrel"},
        {nullptr, nullptr, std::nullopt},
        {nullptr, "relative", std::nullopt},
    };
    for (const Case& c : cases) {
        // Both objects end with the iteration, so every case starts from the environment the test
        // was started in.
        ScopedEnv xdg("XDG_DATA_HOME", c.xdg);
        ScopedEnv home("HOME", c.home);
        EXPECT_EQ(data_directory(), c.expected) << (c.xdg ? c.xdg : "(unset)");
    }
}

TEST(DataFolder, PathsAreComputedOnceAndKept) {
    // In a child process, so that this test's environment decides the first use.
    const pid_t child = ::fork();
    if (child == 0) {
        ::setenv("XDG_DATA_HOME", "/first", 1);
        const bool first = settings_file_path() == OptionalPath("/first/Nimbrel/Settings.toml") &&
                           log_file_path() == OptionalPath("/first/Nimbrel/Log.txt");
        ::setenv("XDG_DATA_HOME", "/second", 1);
        // The window and recent-files paths are first asked for after the change to /second, yet
        // must still lie under /first: the folder is kept for all of them together, not per path.
        const bool kept = window_state_path() == OptionalPath("/first/Nimbrel/Window.toml") &&
                          recent_files_path() == OptionalPath("/first/Nimbrel/Recent.txt") &&
                          settings_file_path() == OptionalPath("/first/Nimbrel/Settings.toml");
        ::_exit(first && kept ? 0 : 1);
    }
    // The bits of -1 do not read as a normal exit, so the check below also fails when fork or
    // waitpid fails and status is never written.
    int status = -1;
    ::waitpid(child, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
}

TEST(FileErrorLog, LineFormsWithAndWithoutPath) {
    LogCapture log({"qx_core::utils::directories"});
    // Neither \xff nor \xfe can occur in UTF-8, so each byte becomes one U+FFFD in the logged
    // line.
    log_file_error("Failed to load settings", std::filesystem::path("/d/\xff\xfe/Settings.toml"),
                   FileError::io(std::make_error_code(std::errc::no_such_file_or_directory)));
    // With no path, the part from " at " to the closing quote is left out.
    log_file_error("Failed to save recent files", std::nullopt, FileError::no_parent_directory());
    log_file_error("Failed", std::filesystem::path("/x"), FileError::serialization("too big"));
    EXPECT_EQ(log.lines(), (std::vector<std::string>{
                               " WARN Failed to load settings at \"/d/\uFFFD\uFFFD/Settings.toml\": (IO) No such file or directory",
                               " WARN Failed to save recent files: The path had no parent directory",
                               " WARN Failed at \"/x\": (Serialization) too big"}));
}

TEST(CreateParentDirectory, CreatesAncestorsOrReports) {
    testing::TempDir temp;
    EXPECT_TRUE(create_parent_directory(temp.path() / "a" / "b" / "file.txt"));
    EXPECT_TRUE(std::filesystem::is_directory(temp.path() / "a" / "b"));
    // Folders that already exist count as success.
    EXPECT_TRUE(create_parent_directory(temp.path() / "a" / "b" / "file.txt"));
    testing::write_file(temp.path() / "plain", "x");
    // A regular file stands where a folder is needed, so this is an Io error.
    const auto under_file = create_parent_directory(temp.path() / "plain" / "sub" / "file.txt");
    ASSERT_FALSE(under_file);
    EXPECT_EQ(under_file.error().kind, FileErrorKind::Io);
    // A bare file name has an empty parent path, which is reported as an error instead of meaning
    // the current folder.
    const auto bare = create_parent_directory("file.txt");
    ASSERT_FALSE(bare);
    EXPECT_EQ(bare.error().text(), "The path had no parent directory");
}

}  // namespace
}  // namespace qx::core::utils
