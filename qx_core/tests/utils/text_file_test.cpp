// Whole-file replacement of the program's files: the old file stays whole until the new one is
// complete, links and permissions survive.

#include "test_support.hpp"
#include "utils/text_file.hpp"

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace qx::core::utils {
namespace {

using testing::read_file;
using testing::TempDir;
using testing::write_file;

TEST(ReplaceFileContents, KeepsLinksPermissionsAndNoLeftovers) {
    TempDir temp;
    // The real file and the link to it lie in different folders, so the test can tell which of the
    // two was replaced.
    const auto target = temp.path() / "dotfiles" / "Settings.toml";
    const auto link = temp.path() / "Nimbrel" / "Settings.toml";
    write_file(target, "old\n");
    ::chmod(target.c_str(), 0600);
    std::filesystem::create_directories(link.parent_path());
    std::filesystem::create_symlink(target, link);

    const auto written = replace_file_contents(link, "new\n");
    ASSERT_TRUE(written);
    // Renaming a new file over the link's own path would have turned the link into a regular file.
    EXPECT_TRUE(std::filesystem::is_symlink(link));
    EXPECT_EQ(read_file(target), "new\n");
    // The identity returned by the write must match the file now reached through the link.
    EXPECT_EQ(file_identity(link), *written);
    struct stat info {};
    ASSERT_EQ(::stat(target.c_str(), &info), 0);
    // The mask drops the file-type bits, leaving only the permissions set above.
    EXPECT_EQ(info.st_mode & 0777, 0600U);
    // Settings.toml must be the only entry; a temporary left beside it would make two.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(target.parent_path()), {}), 1);
}

TEST(ReplaceFileContents, FailureLeavesTheOldFileAndNoTemporary) {
    TempDir temp;
    // A folder that is not empty stands at the target path, so no file can take its place.
    const auto folder = temp.path() / "Recent.txt";
    std::filesystem::create_directories(folder / "inside");
    const auto failed = replace_file_contents(folder, "text\n");
    ASSERT_FALSE(failed);
    EXPECT_EQ(failed.error().kind, FileErrorKind::Io);
    EXPECT_TRUE(std::filesystem::is_directory(folder / "inside"));
    // Only the Recent.txt folder may remain.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(temp.path()), {}), 1);
}

TEST(ReadUtf8File, TellsMissingFromUnreadable) {
    TempDir temp;
    const auto missing = read_utf8_file(temp.path() / "none.txt");
    ASSERT_FALSE(missing);
    EXPECT_TRUE(missing.error().is_not_found());
    // These three bytes would encode the surrogate U+D800, which UTF-8 forbids.
    write_file(temp.path() / "bad.txt", "ok \xed\xa0\x80 surrogate");
    const auto bad = read_utf8_file(temp.path() / "bad.txt");
    ASSERT_FALSE(bad);
    EXPECT_FALSE(bad.error().is_not_found());
    EXPECT_EQ(bad.error().text(), "(IO) stream did not contain valid UTF-8");
    // A valid four-byte character and the final newline come back unchanged.
    write_file(temp.path() / "good.txt", "ok \xf0\x9f\x93\x84\n");
    EXPECT_EQ(read_utf8_file(temp.path() / "good.txt"), "ok \xf0\x9f\x93\x84\n");
}

}  // namespace
}  // namespace qx::core::utils
