/*
 * Checks the version line, the start of the application and the task pool sizes, partly in this
 * process and partly by running the built program. The process tests go through one helper that
 * forks, redirects standard output as asked, executes the binary in a sandbox folder and returns
 * its exit status with the text of both streams. The fixture creates that folder before each test
 * and removes it afterwards, so a file left behind by the program can be noticed. The remaining
 * tests call the version, build and budget functions directly.
 */
#include "app/app_version.hpp"
#include "app/build_app.hpp"
#include "app/cli_args.hpp"
#include "app/task_pool_budget.hpp"
#include "qx_engine/core_plugins.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <thread>

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <regex>
#include <string>
#include <vector>

namespace qx::core::app {
namespace {

namespace fs = std::filesystem;

TEST(Version, LineIsTheVersionAndTheBuildDate) {
    EXPECT_EQ(display_app_version(APP_VERSION), "1.1.0");
    EXPECT_TRUE(std::regex_match(version_line(), std::regex(R"(1\.1\.0 \(20[0-9]{2}-[01][0-9]-[0-3][0-9]\)\n)")))
        << version_line();
}

// What the child finds as standard output: a pipe the test reads, no open descriptor at all, or
// /dev/full, where every write fails for lack of space.
enum class Output { Pipe, Closed, Full };

struct Run {
    // The exit code, or 128 plus the signal number when a signal ended the child.
    int status = -1;
    std::string out, err;
};

// Runs the program in an empty folder with an empty home, so that any file it made shows.
// `started`, when given, gets the child's id and returns a thread that ends the run.
Run run_nimbrel(const std::vector<std::string>& args, Output output, const fs::path& sandbox,
                const std::function<std::thread(pid_t)>& started = {}) {
    int out_pipe[2], err_pipe[2];
    EXPECT_EQ(pipe(out_pipe), 0);
    EXPECT_EQ(pipe(err_pipe), 0);
    const pid_t pid = fork();
    if (pid == 0) {
        // The child leaves through _exit so that it neither runs the test process's exit handlers
        // nor flushes its copied output buffers. Codes 90 and 91 tell a failed chdir from a failed
        // execv.
        if (chdir(sandbox.c_str()) != 0) _exit(90);
        setenv("HOME", sandbox.c_str(), 1);
        setenv("XDG_DATA_HOME", (sandbox / "data").c_str(), 1);
        dup2(err_pipe[1], STDERR_FILENO);
        if (output == Output::Pipe) dup2(out_pipe[1], STDOUT_FILENO);
        if (output == Output::Closed) close(STDOUT_FILENO);
        if (output == Output::Full) {
            const int full = open("/dev/full", O_WRONLY);
            dup2(full, STDOUT_FILENO);
            close(full);
        }
        // Only the duplicates on the standard descriptors may survive execv. Without a redirected
        // standard output the out pipe then has no writer left, and the parent reads an empty
        // text.
        close(out_pipe[0]), close(out_pipe[1]), close(err_pipe[0]), close(err_pipe[1]);
        std::vector<char*> argv{const_cast<char*>(QX_BINARY_DIR "/qx_core/nimbrel")};
        for (auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        execv(argv[0], argv.data());
        _exit(91);
    }
    // While the parent held a write end itself, the reads below would never reach end of file.
    close(out_pipe[1]), close(err_pipe[1]);
    // Has to start before the reads, which block until the child's output ends: for a windowed run
    // that is only after this thread has closed the window.
    std::thread closer = started ? started(pid) : std::thread();
    auto slurp = [](int fd) {
        std::string text;
        char buffer[4096];
        for (ssize_t n; (n = read(fd, buffer, sizeof buffer)) > 0;) text.append(buffer, static_cast<std::size_t>(n));
        close(fd);
        return text;
    };
    Run run;
    run.out = slurp(out_pipe[0]);
    run.err = slurp(err_pipe[0]);
    int status = 0;
    // Waits only after both pipes are drained, because a child blocked on a full pipe would not
    // exit.
    waitpid(pid, &status, 0);
    if (closer.joinable()) closer.join();
    // A child ended by SIGTERM (15) gives 143, which no test here accepts.
    run.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    return run;
}

class VersionRun : public ::testing::Test {
protected:
    void SetUp() override {
        sandbox_ = fs::temp_directory_path() / ("nimbrel-version-" + std::to_string(getpid()));
        fs::create_directories(sandbox_);
    }
    void TearDown() override { fs::remove_all(sandbox_); }
    [[nodiscard]] bool sandbox_empty() const { return fs::is_empty(sandbox_); }
    fs::path sandbox_;
};

TEST_F(VersionRun, PrintsOnlyTheLineTouchesNoFileAndExitsZeroWhateverStandardOutputIs) {
    struct Case {
        std::vector<std::string> args;
        Output output;
        bool line_expected;
    };
    // The option wins before or after a file that does not exist. With standard output closed or
    // full nothing reaches the pipe, yet the status stays 0 and standard error stays empty.
    const std::vector<Case> cases = {
        {{"--version"}, Output::Pipe, true},
        {{"missing.pdf", "--version"}, Output::Pipe, true},
        {{"--version", "missing.pdf"}, Output::Pipe, true},
        {{"--version"}, Output::Closed, false},
        {{"--version"}, Output::Full, false},
    };
    for (const auto& c : cases) {
        const auto run = run_nimbrel(c.args, c.output, sandbox_);
        EXPECT_EQ(run.status, 0) << c.args.front();
        EXPECT_EQ(run.out, c.line_expected ? version_line() : "") << c.args.front();
        EXPECT_EQ(run.err, "") << c.args.front();
        EXPECT_TRUE(sandbox_empty()) << c.args.front();
    }
}

TEST_F(VersionRun, WithoutTheOptionTheApplicationRunsAndExitsZero) {
    // The application opens its window (under Xvfb): close it once it shows.
    const auto run = run_nimbrel({"--", "--version"}, Output::Pipe, sandbox_, [](pid_t pid) {
        const std::string pid_text = std::to_string(pid);
        // The pipeline's status is that of head, so a search that times out shows only as an empty
        // id handed to wmctrl. When wmctrl fails, kill ends the program, so that the reads in
        // run_nimbrel do not wait forever.
        const std::string command = "id=$(timeout 60 xdotool search --sync --onlyvisible --pid " + pid_text +
                                    " --name '^Nimbrel$' | head -n 1) && wmctrl -i -c \"$id\" || kill -TERM " +
                                    pid_text;
        // The command is captured by copy because the thread outlives this lambda; run_nimbrel
        // joins it.
        return std::thread([command] { (void)!std::system(command.c_str()); });
    });
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.out, "");
}

TEST(BuildApp, InsertsTheCommandLineAndSizesThePoolsByTheBudget) {
    // The application writes its settings and log: into a folder of the test's own.
    const fs::path data = fs::temp_directory_path() / ("nimbrel-build-app-" + std::to_string(getpid()));
    setenv("XDG_DATA_HOME", data.c_str(), 1);
    std::vector<const char*> argv{"nimbrel", "a.pdf"};
    auto app = build_app(argv);
    ASSERT_NE(app.world().get_resource<CliArgs>(), nullptr);
    EXPECT_EQ(app.world().resource<CliArgs>().path->native(), "a.pdf");
    EXPECT_TRUE(app.is_plugin_added<engine::PanicHandlerPlugin>());
    EXPECT_TRUE(app.is_plugin_added<engine::TimePlugin>());
    EXPECT_EQ(engine::IoTaskPool::get().thread_num(), 0u);
    EXPECT_EQ(engine::ComputeTaskPool::get().thread_num(), 2u);
    // Has to be set before run(), which would otherwise enter the event loop and wait for a window
    // to close.
    app.set_runner(engine::run_once);  // one update instead of the window's event loop
    EXPECT_EQ(app.run().code, 0);
    std::error_code ec;
    // The error_code overload keeps a failed removal from throwing out of the test.
    fs::remove_all(data, ec);
}

// The total is the processor count but at least 4, io gets none, compute gets 2 and async_compute
// takes the rest: 8 processors give 8 - 0 - 2 = 6. A count of 0 is sized like 4.
TEST(TaskPoolBudget, PoolSizesForEachProcessorCount) {
    struct Case {
        std::size_t processors, total, io, async_compute, compute;
    };
    for (const auto& c : std::vector<Case>{{0, 4, 0, 2, 2},
                                           {1, 4, 0, 2, 2},
                                           {2, 4, 0, 2, 2},
                                           {3, 4, 0, 2, 2},
                                           {4, 4, 0, 2, 2},
                                           {8, 8, 0, 6, 2},
                                           {16, 16, 0, 14, 2},
                                           {64, 64, 0, 62, 2}}) {
        const auto sizes = task_pool_budget(c.processors).sizes_for(c.processors);
        EXPECT_EQ(sizes, (engine::TaskPoolOptions::Sizes{c.total, c.io, c.async_compute, c.compute}))
            << c.processors;
    }
}

}  // namespace
}  // namespace qx::core::app
