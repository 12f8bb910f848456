// File dialogs through a fake zenity first on PATH: what it is asked (one argument per item, no
// shell), what its answers become, one dialog per slot, and the pick and drop systems.
#include "utils/file_dialog.hpp"

#include "../support/app_support.hpp"
#include "loading/file_drag_and_drop_plugin.hpp"
#include "loading/pick_document_plugin.hpp"
#include "qx_shell/window/event_loop.hpp"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <atomic>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <variant>
#include <vector>

namespace qx::core::utils {
namespace {

namespace fs = std::filesystem;

// A folder first on PATH holding a "zenity" script: it writes its arguments (after its name), one per line, to
// args.txt, then waits until the test writes "answer" (the text it prints and its exit status).
class FakeZenity : public ::testing::Test {
protected:
    // The process id and test name keep the folders of tests running side by side apart.
    // remove_all clears what an earlier run with the same id may have left, such as an old answer
    // that would end the first dialog at once.
    void SetUp() override {
        dir_ = fs::temp_directory_path() / ("fake-zenity-" + std::to_string(::getpid()) + "-" +
                                            ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(dir_);
        fs::create_directories(dir_);
        const fs::path script = dir_ / "zenity";
        // The temporary stream closes at the end of the statement, so the whole script is on disk
        // before it is made executable. The script writes args.tmp and renames it, so args.txt is
        // complete as soon as it exists.
        std::ofstream(script) << "#!/bin/sh\n"
                                 "for a in \"$@\"; do printf '%s\\n' \"$a\"; done > '"
                              << (dir_ / "args.tmp").string() << "'\nmv '" << (dir_ / "args.tmp").string() << "' '"
                              << (dir_ / "args.txt").string() << "'\nwhile [ ! -f '" << (dir_ / "answer").string()
                              << "' ]; do sleep 0.01; done\nhead -n 1 '" << (dir_ / "answer").string()
                              << "'\nexit $(tail -n 1 '" << (dir_ / "answer").string() << "')\n";
        fs::permissions(script, fs::perms::owner_all);
        old_path_ = std::getenv("PATH");
        ::setenv("PATH", (dir_.string() + ":" + old_path_).c_str(), 1);
    }
    void TearDown() override {
        ::setenv("PATH", old_path_.c_str(), 1);
        fs::remove_all(dir_);
    }

    // The first line is what the script prints and the last is its exit status:
    // answer("/picked.pdf", 0) makes it print /picked.pdf and exit with 0. The rename keeps the
    // waiting script from reading a half-written answer.
    void answer(const std::string& printed, int status) {
        std::ofstream(dir_ / "answer.tmp") << printed << "\n" << status << "\n";
        fs::rename(dir_ / "answer.tmp", dir_ / "answer");
    }
    // The arguments of the dialog started last, once it has started.
    std::vector<std::string> arguments() {
        while (!fs::exists(dir_ / "args.txt")) std::this_thread::yield();
        // Index 0 is the first argument after the program name, so --file-selection. An argument
        // holding a line break would come back as two entries.
        std::ifstream in(dir_ / "args.txt");
        std::vector<std::string> lines;
        for (std::string line; std::getline(in, line);) lines.push_back(line);
        return lines;
    }
    // Call this before opening another dialog in the same test. A leftover answer would end the
    // new script immediately, and a leftover args.txt would be read as the new dialog's arguments.
    void restart() {
        fs::remove(dir_ / "args.txt");
        fs::remove(dir_ / "answer");
    }
    // Polls until the answer is in; counts the wake-ups.
    FileDialogPoll wait_answer(FileDialogSlot& slot) {
        // There is no time limit, so the test must have written an answer or given a program that
        // cannot start. The poll that returns a result also takes it: the next one finds
        // FileDialogNone.
        for (;;) {
            FileDialogPoll poll = poll_file_dialog(slot);
            if (!std::holds_alternative<FileDialogPending>(poll)) return poll;
            std::this_thread::yield();
        }
    }

    fs::path dir_;
    std::string old_path_;
    // Atomic because the slot's callback can run on the slot's own thread while the test thread
    // reads the count.
    std::atomic<int> wakes_{0};
};

TEST(FileDialogArguments, FiltersAndSaveNames) {
    const std::vector<std::string> open = zenity_arguments(FileDialogRequest::open(document_filters()));
    EXPECT_EQ(open, (std::vector<std::string>{
                        "zenity", "--file-selection",
                        "--file-filter=Documents & Images | *.pdf *.PDF *.png *.PNG *.jpg *.JPG *.jpeg *.JPEG *.bmp "
                        "*.BMP *.tiff *.TIFF",
                        "--file-filter=All files | *"}));
    // The dot in "report.final" stays and no extension is added to the proposed name; the
    // extension appears in the filter alone, in both cases.
    const std::vector<std::string> save =
        zenity_arguments(FileDialogRequest::save_as({{"Image", {"png"}}}, "report.final"));
    EXPECT_EQ(save, (std::vector<std::string>{"zenity", "--file-selection", "--save", "--confirm-overwrite",
                                              "--filename=report.final", "--file-filter=Image | *.png *.PNG"}));

    // One extension is taken off, so report.final.pdf gives report.final. Names such as .hidden
    // and .. have no extension in std::filesystem terms and stay whole. The root has no file name
    // and falls back to Screenshot, as does having no document.
    const struct {
        std::optional<fs::path> document;
        std::string name;
    } cases[] = {
        {fs::path("/docs/report.final.pdf"), "report.final"},
        {fs::path("/docs/report.pdf"), "report"},
        {fs::path("/docs/.hidden"), ".hidden"},
        {fs::path("/docs/.."), ".."},
        {fs::path("/docs/plain"), "plain"},
        {fs::path("/docs/a b; rm -rf ~.pdf"), "a b; rm -rf ~"},
        {fs::path("/"), "Screenshot"},
        {std::nullopt, "Screenshot"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(proposed_screenshot_name(c.document), c.name) << (c.document ? c.document->string() : "none");
    }
}

TEST_F(FakeZenity, PickCancelAndOneDialogPerSlot) {
    FileDialogSlot slot([this] { ++wakes_; });
    EXPECT_TRUE(std::holds_alternative<FileDialogNone>(poll_file_dialog(slot)));

    ASSERT_TRUE(open_file_dialog(slot, FileDialogRequest::open(document_filters())));
    EXPECT_FALSE(open_file_dialog(slot, FileDialogRequest::open(document_filters())));  // one dialog
    // --file-selection and the two filters; the script does not record its own name.
    EXPECT_EQ(arguments().size(), 3U);
    EXPECT_TRUE(std::holds_alternative<FileDialogPending>(poll_file_dialog(slot)));
    // Quotes, a command substitution, backquotes and a semicolon must come back unchanged as part
    // of the path. The name has no line break, since the script prints one line of the answer.
    const std::string hostile = (dir_ / "it's \"a\" $(touch x); `y` file.pdf").string();
    answer(hostile, 0);
    FileDialogPoll picked = wait_answer(slot);
    ASSERT_TRUE(std::holds_alternative<FileDialogPicked>(picked));
    EXPECT_EQ(std::get<FileDialogPicked>(picked).path, fs::path(hostile));
    EXPECT_TRUE(std::holds_alternative<FileDialogNone>(poll_file_dialog(slot)));

    // A result counts as picked when the status is 0 and a path was printed. Each row breaks one
    // or both conditions; the last has a path but status 5.
    const struct {
        std::string printed;
        int status;
    } cancels[] = {{"", 1}, {"", 0}, {"/tmp/x.pdf", 5}};
    for (const auto& c : cancels) {
        restart();
        ASSERT_TRUE(open_file_dialog(slot, FileDialogRequest::save_as({{"Image", {"png"}}}, "$(reboot) name")));
        // Index 3 follows --file-selection, --save and --confirm-overwrite. The substitution has
        // to arrive as plain text.
        EXPECT_EQ(arguments()[3], "--filename=$(reboot) name");
        answer(c.printed, c.status);
        EXPECT_TRUE(std::holds_alternative<FileDialogCancelled>(wait_answer(slot))) << c.status;
    }
    // Had a shell expanded the touch in the picked name, a file x would now lie in the working
    // directory.
    EXPECT_FALSE(fs::exists("x"));
    EXPECT_FALSE(fs::exists(dir_ / "x"));
    // One wake-up for each finished dialog: the pick and three cancels. The refused second open
    // adds none.
    EXPECT_EQ(wakes_.load(), 4);
}

TEST_F(FakeZenity, MissingProgramIsCancelledAndQuittingEndsTheDialog) {
    {
        // The second argument replaces zenity as the program to run. A program that cannot be
        // started must still produce a result and one wake-up, or the caller would wait for ever.
        FileDialogSlot slot([this] { ++wakes_; }, "nimbrel-test-no-such-dialog");
        ASSERT_TRUE(open_file_dialog(slot, FileDialogRequest::open(document_filters())));
        EXPECT_TRUE(std::holds_alternative<FileDialogCancelled>(wait_answer(slot)));
        EXPECT_EQ(wakes_.load(), 1);
    }
    {
        FileDialogSlot slot([this] { ++wakes_; });
        ASSERT_TRUE(open_file_dialog(slot, FileDialogRequest::open(document_filters())));
        (void)arguments();
    }  // never answered: the slot ends the child and joins its thread
    // The first block left the count at 1 and ending the unanswered dialog adds one. Reading it
    // after the slot's scope is sound because its thread has been joined by then.
    EXPECT_EQ(wakes_.load(), 2);
}

TEST_F(FakeZenity, PickAndDropSystems) {
    engine::App app;
    app.insert_resource(shell::EventLoopProxy{});
    app.add_plugins(loading::FileDragAndDropPlugin{}).add_plugins(loading::PickDocumentPlugin{});
    auto& pick = app.world().resource_mut<Action<loading::PickDocument>>();
    auto& load = app.world().resource_mut<Action<loading::LoadDocument>>();

    // The systems are run by hand, so each send is followed by exactly one run of the handler and
    // the second request meets a dialog that is still open.
    pick.send({});
    testing::run_systems(app, engine::system(loading::handle_pick_document));
    pick.send({});
    testing::run_systems(app, engine::system(loading::handle_pick_document));  // dropped: one dialog
    EXPECT_EQ(arguments()[0], "--file-selection");
    answer("/picked.pdf", 0);
    while (!load.is_pending()) testing::run_systems(app, engine::system(loading::load_picked_document));
    // Taking the action also clears it, so the load found after the drops below must come from
    // them.
    EXPECT_EQ(load.take()->path, fs::path("/picked.pdf"));

    auto& drops = app.world().resource_mut<engine::Events<shell::FileDragAndDrop>>();
    // Three files dropped before one frame lead to a single load, that of the last file.
    for (const char* path : {"/a.pdf", "/b.png", "/c.jpg"}) drops.send({path, engine::Entity{}});
    // The same schedule runs twice, so the second run shows that drops read in the first are not
    // read again.
    engine::Schedule frame(engine::label_of<testing::AppTestLabel>());
    frame.add_systems(engine::system(loading::handle_file_drag_and_drop));
    frame.run(app.world());
    EXPECT_EQ(load.take()->path, fs::path("/c.jpg"));
    frame.run(app.world());
    EXPECT_FALSE(load.is_pending());
}

}  // namespace
}  // namespace qx::core::utils
