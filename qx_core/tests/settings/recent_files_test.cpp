// The recent-files list: its file form, display texts, path equality, upkeep at the end of a
// frame, and outside changes seen through a real inotify watcher.

#include "settings/recent_files.hpp"
#include "test_support.hpp"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <thread>

namespace qx::core::settings {
namespace {

using testing::LogCapture;
using testing::read_file;
using testing::TempDir;
using testing::write_file;

// Checks the recent-files list from its text form up to its upkeep under a live watcher. Opening a
// path changes the list in memory and marks it dirty; the upkeep, run once a frame, applies the
// limit, takes in an outside change that the watcher has flagged and writes the file where needed.
// Lists are compared by their raw path bytes, without the display texts. The merge cases raise the
// watcher's flag by hand, while the fixture further down waits for a real report before it runs
// its frame.
std::vector<std::string> paths_of(const std::vector<RecentFile>& files) {
    std::vector<std::string> paths;
    for (const RecentFile& file : files) {
        paths.push_back(file.path.native());
    }
    return paths;
}

using Paths = std::vector<std::string>;

// A carriage return belongs to the line ending only when a line feed follows it; at the very end
// of the text it stays in the path. Blank lines, outer spaces and duplicates are kept as entries.
// The limit counts from the front, so four lines with a limit of 2 give "1" and "2".
TEST(RecentFiles, FileTextSplitsIntoEntries) {
    struct Case {
        std::string text;
        std::uint64_t limit;
        Paths expected;
    };
    const Case cases[]{
        {"", 40, {}},
        {"/a.pdf\n/b.pdf\n", 40, {"/a.pdf", "/b.pdf"}},
        {"/a.pdf\r\n/b.pdf\r\n", 40, {"/a.pdf", "/b.pdf"}},
        {"/a.pdf\n/b.pdf", 40, {"/a.pdf", "/b.pdf"}},
        {"/a.pdf\n/b.pdf\r", 40, {"/a.pdf", "/b.pdf\r"}},
        {"\n /a.pdf \n/a.pdf\n/a.pdf\n", 40, {"", " /a.pdf ", "/a.pdf", "/a.pdf"}},
        {"1\n2\n3\n4\n", 2, {"1", "2"}},
        {"1\n2\n", 0, {}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(paths_of(parse_recent_files(c.text, c.limit)), c.expected) << c.text;
    }
}

// The path keeps its exact bytes and the texts are for display only: a byte that is not UTF-8
// shows as U+FFFD, and right-to-left letters are put in visual order, so alef bet shows as bet
// alef.
TEST(RecentFiles, EntriesCarryDisplayTexts) {
    const std::string alef = "\u05D0", bet = "\u05D1";
    struct Case {
        std::string path;
        std::string path_text;
        std::optional<std::string> parent_text;
        std::optional<std::string> file_name_text;
    };
    // Parent and file name follow the path's components: "/home/u//docs/" gives "/home/u" and
    // "docs". An empty parent, as for "doc.pdf", differs from none, as for "/", and "/a/.." has a
    // parent but no file name.
    const Case cases[]{
        {"/home/u/doc.pdf", "/home/u/doc.pdf", "/home/u", "doc.pdf"},
        {"/home/u//docs/", "/home/u//docs/", "/home/u", "docs"},
        {"doc.pdf", "doc.pdf", "", "doc.pdf"},
        {"/doc.pdf", "/doc.pdf", "/", "doc.pdf"},
        {"/", "/", std::nullopt, std::nullopt},
        {"", "", std::nullopt, std::nullopt},
        {"/a/..", "/a/..", "/a", std::nullopt},
        {"/bad\xff/x.pdf", "/bad\uFFFD/x.pdf", "/bad\uFFFD", "x.pdf"},
        {"/" + alef + bet + "/x.pdf", "/" + bet + alef + "/x.pdf", "/" + bet + alef, "x.pdf"},
        {"/d/" + alef + bet + ".pdf", "/d/" + bet + alef + ".pdf", "/d", bet + alef + ".pdf"},
    };
    for (const Case& c : cases) {
        const RecentFile entry = recent_file_from_path(c.path);
        EXPECT_EQ(entry.path.native(), c.path);
        EXPECT_EQ(entry.path_text, c.path_text) << c.path;
        EXPECT_EQ(entry.parent_text, c.parent_text) << c.path;
        EXPECT_EQ(entry.file_name_text, c.file_name_text) << c.path;
    }
}

// Paths are equal by their components, so a doubled slash, a trailing slash or an inner "." makes
// no difference. Letter case, ".." and a leading "./" on one side only do keep two paths apart.
TEST(RecentFiles, OpeningMovesAnEqualPathToTheFront) {
    struct Case {
        std::string listed;
        std::string opened;
        bool same;
    };
    const Case cases[]{
        {"/a/b.pdf", "/a/b.pdf", true},
        {"/a/b.pdf", "/a//b.pdf", true},
        {"/a/b", "/a/b/", true},
        {"/a/b.pdf", "/a/./b.pdf", true},
        {"./a.pdf", "./a.pdf", true},
        {"/a/B.pdf", "/a/b.pdf", false},
        {"/a/../b.pdf", "/b.pdf", false},
        {"a.pdf", "./a.pdf", false},
        {"a.pdf", "/a.pdf", false},
    };
    for (const Case& c : cases) {
        RecentFiles recent;
        recent.limit = 40;
        recent.files = {recent_file_from_path("/x.pdf"), recent_file_from_path(c.listed)};
        add_recent_file(recent, c.opened);
        EXPECT_TRUE(recent.dirty);
        // On a match the spelling just opened replaces the listed one: opening "/a//b.pdf" with
        // "/a/b.pdf" listed leaves "/a//b.pdf" in front.
        const Paths expected = c.same ? Paths{c.opened, "/x.pdf"} : Paths{c.opened, "/x.pdf", c.listed};
        EXPECT_EQ(paths_of(recent.files), expected) << c.listed << " vs " << c.opened;
    }
    RecentFiles none;
    // Adding applies the limit at once, without waiting for the upkeep. The list is marked dirty
    // even though the new entry was cut again.
    none.limit = 0;
    add_recent_file(none, "/a.pdf");
    EXPECT_TRUE(none.files.empty());
    EXPECT_TRUE(none.dirty);
}

TEST(RecentFiles, LoadingCreatesAMissingFileAndReportsBadOnes) {
    TempDir temp;
    const auto path = temp.path() / "share" / "Nimbrel" / "Recent.txt";
    {
        LogCapture log({"qx_core::utils::directories", RECENT_FILES_TARGET});
        // Neither folder above the file exists yet, so the load has to create them along with the
        // empty file. A first start is no trouble and logs nothing.
        EXPECT_TRUE(load_recent_files_at(path, 40).empty());
        EXPECT_TRUE(std::filesystem::is_regular_file(path));
        EXPECT_EQ(read_file(path), "");
        EXPECT_TRUE(log.lines().empty());
    }
    struct Case {
        std::string text;
        std::string warning;
    };
    const Case cases[]{
        {"/a.pdf\n/b\xff.pdf\n", " WARN Failed to load recent files at \"" + path.string() +
                                     "\": (IO) stream did not contain valid UTF-8"},
    };
    for (const Case& c : cases) {
        write_file(path, c.text);
        LogCapture log({"qx_core::utils::directories"});
        // One bad byte in the second line rejects the whole text, so the good "/a.pdf" is not
        // listed either. The file must keep its bytes.
        EXPECT_TRUE(load_recent_files_at(path, 40).empty());
        EXPECT_EQ(log.lines(), std::vector<std::string>{c.warning});
        EXPECT_EQ(read_file(path), c.text);
    }
    const auto folder = temp.path() / "Folder.txt";
    std::filesystem::create_directories(folder);
    LogCapture log({"qx_core::utils::directories"});
    EXPECT_TRUE(load_recent_files_at(folder, 40).empty());
    EXPECT_TRUE(load_recent_files_at(std::nullopt, 40).empty());
    EXPECT_EQ(log.lines(), (std::vector<std::string>{
                               " WARN Failed to load recent files at \"" + folder.string() + "\": (IO) Is a directory",
                               " WARN Failed to load recent files: Could not find path"}));
}

TEST(RecentFiles, UpkeepAppliesTheLimitAndWritesOnlyUtf8Paths) {
    TempDir temp;
    const auto path = temp.path() / "Recent.txt";
    write_file(path, "/1\n/2\n/3\n/4\n");
    RecentFiles recent = setup_recent_files_at(path, 3, {});
    EXPECT_EQ(paths_of(recent.files), (Paths{"/1", "/2", "/3"}));

    // The list holds three of the file's four entries, but a cut made while loading is no change,
    // so "/4" stays in the file.
    update_recent_files_at(recent, 3, path);
    EXPECT_EQ(read_file(path), "/1\n/2\n/3\n/4\n") << "nothing changed: nothing written";

    // Lowering the limit below the list's length is a change and is written. Raising it to 40
    // afterwards brings nothing back, as "/3" and "/4" are gone from both list and file.
    update_recent_files_at(recent, 2, path);
    EXPECT_EQ(read_file(path), "/1\n/2\n");
    update_recent_files_at(recent, 40, path);
    EXPECT_EQ(read_file(path), "/1\n/2\n");

    add_recent_file(recent, "/bad\xff.pdf");
    update_recent_files_at(recent, 40, path);
    EXPECT_EQ(paths_of(recent.files), (Paths{"/bad\xff.pdf", "/1", "/2"}));
    EXPECT_EQ(read_file(path), "/1\n/2\n");

    // The save below goes to another path than the watched one: the watcher's reports of the
    // writes above would make the frame read that path as an outside change.
    recent.watcher.reset();
    LogCapture log({"qx_core::utils::directories"});
    const auto folder = temp.path() / "Folder.txt";
    std::filesystem::create_directories(folder);
    add_recent_file(recent, "/5");
    // A folder as the target makes the save fail. Clearing the dirty mark all the same keeps the
    // following frames from trying, and warning, again and again.
    update_recent_files_at(recent, 40, folder);
    EXPECT_FALSE(recent.dirty) << "a failed save waits for the next change";
    ASSERT_EQ(log.lines().size(), 1U);
    EXPECT_TRUE(log.lines()[0].starts_with(" WARN Failed to save recent files at \"" + folder.string() + "\": (IO) "));
}

// The list at `path` as start-up leaves it, with the watcher's thread stopped: the test reports
// an outside change itself by raising `changed`, so nothing waits on inotify.
RecentFiles list_at(const std::filesystem::path& path, std::uint64_t limit) {
    RecentFiles recent = setup_recent_files_at(path, limit, {});
    recent.watcher = RecentFilesWatcher{std::make_shared<std::atomic<bool>>(false), nullptr};
    return recent;
}

TEST(RecentFiles, AnOutsideChangeAndOwnChangesOfOneFrameAreMerged) {
    // Each case: the file and the limit at start-up, the program's own changes in the frame,
    // another instance's write of the file in the same frame, and the frame's limit. The outside
    // text differs in size from the one before it, so that its identity differs even within one
    // tick of the file system's clock.
    struct Case {
        const char* name;
        std::string before;
        std::uint64_t start_limit;
        std::function<void(RecentFiles&)> own;
        std::string outside;
        std::uint64_t limit;
        Paths merged;
    };
    // The paths are opened in the order given, so the last one ends up first: "/x" and then "/y"
    // leaves "/y", "/x" at the front.
    const auto add = [](std::vector<std::string> paths) {
        return [paths](RecentFiles& recent) {
            for (const std::string& path : paths) {
                add_recent_file(recent, path);
            }
        };
    };
    // What a row's removal in the UI does.
    const auto remove = [](std::string path) {
        return [path](RecentFiles& recent) {
            // The removal leaves no trace but the missing entry and the dirty mark. The upkeep has
            // to tell it from an entry that the limit cut off, which is missing as well.
            std::erase_if(recent.files, [&](const RecentFile& file) { return file.path == path; });
            recent.dirty = true;
        };
    };
    // Clearing removes the paths this list held and no others: "/a" and "/b" go, while "/o", which
    // came from outside in the same frame, stays.
    const auto clear = [](RecentFiles& recent) {
        recent.files.clear();
        recent.dirty = true;
    };
    // The outside text is the base of a merge. Own removals are taken out of it, own openings go
    // in front and the limit cuts last: "/x" before "/o", "/a", "/b" makes four, and a limit of 3
    // leaves "/x", "/o", "/a".
    const Case cases[]{
        {"both add", "/a\n/b\n", 40, add({"/x", "/y"}), "/o\n/a\n/b\n", 40, {"/y", "/x", "/o", "/a", "/b"}},
        {"own reopening moves to the front", "/a\n/b\n/c\n", 40, add({"/c"}), "/o\n/a\n/b\n/c\n", 40,
         {"/c", "/o", "/a", "/b"}},
        {"both open the same path", "/a\n/b\n", 40, add({"/x"}), "/x\n/a\n/b\n", 40, {"/x", "/a", "/b"}},
        {"the outside list is the base", "/a\n/b\n", 40, add({"/x"}), "/o\n", 40, {"/x", "/o"}},
        {"the limit applies last", "/a\n/b\n", 3, add({"/x"}), "/o\n/a\n/b\n", 3, {"/x", "/o", "/a"}},
        {"own removal stays", "/a\n/b\n/c\n", 40, remove("/b"), "/o\n/a\n/b\n/c\n", 40, {"/o", "/a", "/c"}},
        {"own clear stays", "/a\n/b\n", 40, clear, "/o\n/a\n/b\n", 40, {"/o"}},
        {"a path added and removed again is the outside's", "/a\n", 40,
         [&](RecentFiles& recent) {
             // The list read at start-up did not hold "/x", so dropping it again undoes only the
             // own opening and must not remove the "/x" that the other instance wrote.
             add({"/x"})(recent);
             remove("/x")(recent);
         },
         "/x\n/o\n/a\n", 40, {"/x", "/o", "/a"}},
        {"a path cut by a lowered limit is no removal", "/a\n/b\n/c\n", 3, [](RecentFiles&) {},
         "/c\n/a\n/b\n/d\n", 2, {"/c", "/a"}},
        {"a path cut by an addition is no removal", "/a\n/b\n/c\n", 3, add({"/x"}), "/c\n/a\n/b\n/d\n", 3,
         {"/x", "/c", "/a"}},
    };
    for (const Case& c : cases) {
        TempDir temp;
        const auto path = temp.path() / "Recent.txt";
        write_file(path, c.before);
        RecentFiles recent = list_at(path, c.start_limit);
        c.own(recent);
        write_file(path, c.outside);
        // With an unchanged identity the outside text could pass for the file already known, and
        // the case would prove nothing.
        ASSERT_NE(utils::file_identity(path), recent.known_file) << c.name;
        recent.watcher->changed->store(true);
        update_recent_files_at(recent, c.limit, path);
        // In the two cases of a cut path, "/c" falls off this list through the limit but stands
        // first in the outside text. With a limit of 2, "/c", "/a", "/b", "/d" becomes "/c", "/a";
        // taking the cut for a removal would give "/a", "/b".
        EXPECT_EQ(paths_of(recent.files), c.merged) << c.name;
        std::string text;
        for (const std::string& merged : c.merged) {
            text += merged + "\n";
        }
        EXPECT_EQ(read_file(path), text) << c.name;

        // A later outside change with no own change is taken as it is.
        write_file(path, "/later\n" + text);
        recent.watcher->changed->store(true);
        update_recent_files_at(recent, c.limit, path);
        Paths later{"/later"};
        later.insert(later.end(), c.merged.begin(), c.merged.end());
        // The minimum keeps resize from filling the list up with empty paths when it is shorter
        // than the limit.
        later.resize(std::min<std::size_t>(later.size(), c.limit));
        EXPECT_EQ(paths_of(recent.files), later) << c.name;
        // The file may hold more than the list: with a limit of 2 the list ends after "/c" while
        // the file still has "/a". Such a cut is not written back.
        EXPECT_EQ(read_file(path), "/later\n" + text) << c.name << ": nothing to write";
    }
}

TEST(RecentFiles, PathsTheFileCannotHoldStayInMemoryOnly) {
    // A line feed would split a path into two entries, and a carriage return at the end would be
    // read as part of the line ending. A byte that is not UTF-8 would make the next load refuse
    // the whole file.
    const std::string unwritable[]{"/bad\xff.pdf", "/two\nlines.pdf", "/carriage\rreturn.pdf", "/ends.pdf\r",
                                   "\n", "\r\n"};
    for (const std::string& kept : unwritable) {
        TempDir temp;
        const auto path = temp.path() / "Recent.txt";
        write_file(path, "/1.pdf\n");
        RecentFiles recent = list_at(path, 40);
        add_recent_file(recent, kept);
        add_recent_file(recent, "/2.pdf");
        update_recent_files_at(recent, 40, path);
        EXPECT_EQ(paths_of(recent.files), (Paths{"/2.pdf", kept, "/1.pdf"}));
        EXPECT_EQ(read_file(path), "/2.pdf\n/1.pdf\n");

        // Another instance's write is taken in; the path keeps its place.
        write_file(path, "/2.pdf\n/1.pdf\n/3.pdf\n");
        recent.watcher->changed->store(true);
        update_recent_files_at(recent, 40, path);
        // The outside text cannot list the kept path, so its absence there is no removal. It stays
        // between its old neighbours, and the new "/3.pdf" follows them.
        EXPECT_EQ(paths_of(recent.files), (Paths{"/2.pdf", kept, "/1.pdf", "/3.pdf"}));
        EXPECT_EQ(read_file(path), "/2.pdf\n/1.pdf\n/3.pdf\n");
    }
}

// A list watched by a real inotify watcher, with the wake-ups it asks for counted.
class WatchedList : public ::testing::Test {
protected:
    void SetUp() override {
        path_ = temp_.path() / "Nimbrel" / "Recent.txt";
        // The file is written before the watcher exists, so this write is not reported as a
        // change.
        write_file(path_, "/old1.pdf\n/old2.pdf\n");
        recent_ = setup_recent_files_at(path_, 40, [this] { wakes_.fetch_add(1); });
        ASSERT_TRUE(recent_.watcher);
        EXPECT_EQ(paths_of(recent_.files), (Paths{"/old1.pdf", "/old2.pdf"}));
    }

    // Waits until the watcher has reported a change of the file and asked for a wake-up (it flags
    // the change first, then wakes, on its own thread).
    void wait_for_change() {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        // The flag goes up before the wake-up, so waiting for the flag alone could find the
        // counter still at 0. The counter is not reset between waits, so a second wait in one test
        // depends on the flag. The deadline turns a lost event into a failure and not a hang.
        while (!(recent_.watcher->changed->load() && wakes_.load() > 0) && std::chrono::steady_clock::now() < deadline) {
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        ASSERT_TRUE(recent_.watcher->changed->load()) << "no change reported";
        EXPECT_GT(wakes_.load(), 0);
    }

    void frame() { update_recent_files_at(recent_, 40, path_); }

    TempDir temp_;
    std::filesystem::path path_;
    std::atomic<int> wakes_{0};
    // Declared last and so destroyed first: the watcher goes before the counter that its callback
    // raises and before the folder it watches.
    RecentFiles recent_;
};

TEST_F(WatchedList, SeesAnOutsideAppend) {
    // The append changes the existing file in place, where the next test puts a different file
    // under the same name.
    const int fd = ::open(path_.c_str(), O_WRONLY | O_APPEND);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::write(fd, "/new.pdf\n", 9), 9);
    ::close(fd);
    wait_for_change();
    frame();
    EXPECT_EQ(paths_of(recent_.files), (Paths{"/old1.pdf", "/old2.pdf", "/new.pdf"}));
}

TEST_F(WatchedList, SeesAnEditorReplacingTheFileByRename) {
    const auto swap = path_.parent_path() / ".Recent.txt.swp";
    write_file(swap, "/edited.pdf\n");
    std::filesystem::rename(swap, path_);
    wait_for_change();
    frame();
    EXPECT_EQ(paths_of(recent_.files), Paths{"/edited.pdf"});

    // The watch survives the rename.
    recent_.watcher->changed->store(false);
    // An inotify watch on the file itself would stay with the replaced one. The flag was lowered
    // by hand just before, so the wait ends only on a report about the new file.
    write_file(path_, "/again.pdf\n");
    wait_for_change();
    frame();
    EXPECT_EQ(paths_of(recent_.files), Paths{"/again.pdf"});
}

TEST_F(WatchedList, SeesADeletion) {
    std::filesystem::remove(path_);
    wait_for_change();
    frame();
    // A deletion counts as an outside change to an empty list: the old entries leave the memory
    // and are not written back.
    EXPECT_TRUE(recent_.files.empty());
    EXPECT_EQ(read_file(path_), "");
}

TEST_F(WatchedList, IgnoresItsOwnWrite) {
    add_recent_file(recent_, "/opened.pdf");
    frame();
    EXPECT_EQ(read_file(path_), "/opened.pdf\n/old1.pdf\n/old2.pdf\n");
    // The watcher also reports the program's own write, so the flag goes up here too. The next
    // frame has to know the file as its own and lower the flag without reading it.
    wait_for_change();
    // A mark the file cannot carry: a reload would lose it.
    recent_.files[0].path_text = "marked";
    frame();
    EXPECT_FALSE(recent_.watcher->changed->load());
    EXPECT_EQ(recent_.files[0].path_text, "marked");
}

TEST_F(WatchedList, MergesAnOutsideChangeWithAnOwnChangeOfTheSameFrame) {
    write_file(path_, "/outside.pdf\n/old1.pdf\n/old2.pdf\n");
    wait_for_change();
    // The own change comes after the report, so the frame finds a raised flag and a dirty list
    // together.
    add_recent_file(recent_, "/opened.pdf");
    frame();
    const Paths merged{"/opened.pdf", "/outside.pdf", "/old1.pdf", "/old2.pdf"};
    EXPECT_EQ(paths_of(recent_.files), merged);
    EXPECT_EQ(read_file(path_), "/opened.pdf\n/outside.pdf\n/old1.pdf\n/old2.pdf\n");

    // The merged write is the program's own: no reload follows.
    wait_for_change();
    recent_.files[0].path_text = "marked";
    frame();
    EXPECT_EQ(recent_.files[0].path_text, "marked");
    EXPECT_EQ(paths_of(recent_.files), merged);
}

TEST_F(WatchedList, KeepsPathsTheFileCannotHoldAcrossReloads) {
    add_recent_file(recent_, "/bad\xff.pdf");
    frame();
    wait_for_change();  // the program's own write
    // This frame uses up the report of the own write, so that the next wait is for the outside
    // one.
    frame();
    write_file(path_, "/outside1.pdf\n/outside2.pdf\n");
    wait_for_change();
    frame();
    // The old entries are gone because the outside text dropped them, while the unwritable path
    // stays, as no file text could have named it.
    EXPECT_EQ(paths_of(recent_.files), (Paths{"/bad\xff.pdf", "/outside1.pdf", "/outside2.pdf"}));
}

TEST(RecentFilesWatcher, ReportsErrorsAndIgnoresOtherKinds) {
    std::atomic<bool> changed{false};
    int wakes = 0;
    const std::function<void()> wake = [&] { ++wakes; };
    LogCapture log({RECENT_FILES_TARGET});
    // The handler is called directly, without a watcher thread. Neither of these two kinds may
    // raise the flag.
    on_recent_files_changed(changed, wake, settings::FileEvent{settings::FileEventKind::Create, "/x"});
    on_recent_files_changed(changed, wake, settings::FileEvent{settings::FileEventKind::Other, "/x"});
    EXPECT_FALSE(changed.load());
    on_recent_files_changed(changed, wake, std::unexpected(std::string("queue overflow")));
    EXPECT_EQ(log.lines(), std::vector<std::string>{"ERROR Recent files watcher error: queue overflow"});
    on_recent_files_changed(changed, wake, settings::FileEvent{settings::FileEventKind::Modify, "/x"});
    EXPECT_TRUE(changed.load());
    // The single wake-up belongs to the Modify event; the error before it went to the log and woke
    // nobody.
    EXPECT_EQ(wakes, 1);

    LogCapture setup_log({RECENT_FILES_TARGET, "qx_core::utils::directories"});
    const RecentFiles without_path = setup_recent_files_at(std::nullopt, 40, {});
    // Without a path the list is still returned, but with no watcher, so code that uses the
    // watcher has to allow for its absence.
    EXPECT_FALSE(without_path.watcher);
    EXPECT_EQ(setup_log.lines(), (std::vector<std::string>{
                                     " WARN Failed to load recent files: Could not find path",
                                     "ERROR Failed to get recent files file path to create a file watcher"}));
}

}  // namespace
}  // namespace qx::core::settings
