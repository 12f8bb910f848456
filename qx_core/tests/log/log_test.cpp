// The log: its fixed filter, the line format, whole lines from concurrent threads, and the
// process-wide set-up (run in child processes, since it happens once per process).

#include "log/log_facility.hpp"
#include "log/log_file_sink.hpp"
#include "log/log_filter.hpp"
#include "test_support.hpp"

#include <gtest/gtest.h>

#include <spdlog/spdlog.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <functional>
#include <thread>

namespace qx::core::log {
namespace {

using testing::read_file;
using testing::TempDir;
using testing::write_file;

// Runs `body` in a child process and returns its exit status.
int run_in_child(const std::function<void()>& body) {
    // The child starts as a copy of the test process, so the process-wide log set-up that a body
    // makes ends with the child and leaves the parent's logging as it was.
    const pid_t child = ::fork();
    if (child == 0) {
        body();
        // _exit runs no exit handlers and flushes no stdio buffers, so text still buffered by the
        // body has to be flushed here or it would be lost.
        std::fflush(nullptr);
        ::_exit(0);
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    // A child killed by a signal, as by an abort, has no exit status and gives -1, so it fails the
    // callers' comparison with 0.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// A record passes when its level is at least the threshold of its target, as spdlog's levels grow
// from trace to critical. The table pins a threshold of info for the application's targets and the
// empty one, err for qx_gpu::device and warn for qx_gpu::shader. qx_gpu::shader_composer has the
// shader threshold too, although it is not nested under qx_gpu::shader.
TEST(Log, FilterKeepsTheFixedLevelsPerTarget) {
    using spdlog::level::level_enum;
    struct Case {
        std::string_view target;
        level_enum level;
        bool passes;
    };
    const Case cases[]{
        {"qx_core::plugins::vitrel_app::settings", spdlog::level::info, true},
        {"qx_core::plugins::vitrel_app::settings", spdlog::level::debug, false},
        {"qx_core::plugins::vitrel_app::settings", spdlog::level::trace, false},
        {"qx_engine::window", spdlog::level::warn, true},
        {"", spdlog::level::info, true},
        {"qx_gpu", spdlog::level::warn, false},
        {"qx_gpu::device", spdlog::level::warn, false},
        {"qx_gpu::device", spdlog::level::err, true},
        {"qx_gpu::shader", spdlog::level::info, false},
        {"qx_gpu::shader", spdlog::level::warn, true},
        {"qx_gpu::shader_composer", spdlog::level::warn, true},
        {"qx_gpu::shader::compile", spdlog::level::err, true},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.level >= level_for_target(c.target), c.passes) << c.target << " " << c.level;
    }
}

// Four-letter names get a leading space, so messages start in the same column. Critical has no
// name of its own and prints as ERROR.
TEST(Log, LineIsTheLevelInFiveColumnsAndTheMessage) {
    EXPECT_EQ(format_log_line(spdlog::level::trace, "t"), "TRACE t\n");
    EXPECT_EQ(format_log_line(spdlog::level::debug, "d"), "DEBUG d\n");
    EXPECT_EQ(format_log_line(spdlog::level::info, "Loaded"), " INFO Loaded\n");
    EXPECT_EQ(format_log_line(spdlog::level::warn, "w"), " WARN w\n");
    EXPECT_EQ(format_log_line(spdlog::level::err, "e"), "ERROR e\n");
    EXPECT_EQ(format_log_line(spdlog::level::critical, "c"), "ERROR c\n");
}

// Each thread has its own logger but all share one sink, so keeping lines whole rests on the sink
// and the file descriptor, not on the logger.
TEST(Log, ConcurrentThreadsWriteWholeLines) {
    TempDir temp;
    const auto path = temp.path() / "Log.txt";
    auto fd = open_log_file(path);
    ASSERT_TRUE(fd);
    auto sink = std::make_shared<LogFileSink>(*fd);
    constexpr int THREADS = 8;
    constexpr int LINES = 2000;
    std::vector<std::thread> threads;
    for (int t = 0; t < THREADS; ++t) {
        threads.emplace_back([&, t] {
            spdlog::logger logger(fmt::format("qx_core::test{}", t), sink);
            for (int i = 0; i < LINES; ++i) {
                logger.info("thread {} line {} {}", t, i, std::string(static_cast<std::size_t>(i % 300), 'a' + t));
            }
        });
    }
    for (auto& thread : threads) {
        thread.join();
    }
    const std::string text = read_file(path);
    std::vector<int> next(THREADS, 0);
    std::size_t count = 0;
    for (std::size_t pos = 0; pos < text.size();) {
        const std::size_t end = text.find('\n', pos);
        ASSERT_NE(end, std::string::npos);
        const std::string line = text.substr(pos, end - pos);
        int t = -1;
        int i = -1;
        // The leading blank in a sscanf pattern also matches no blank at all, so this only
        // extracts the two numbers; the comparison below checks the exact text.
        ASSERT_EQ(std::sscanf(line.c_str(), " INFO thread %d line %d", &t, &i), 2) << line;
        ASSERT_TRUE(t >= 0 && t < THREADS) << line;
        EXPECT_EQ(line, fmt::format(" INFO thread {} line {} {}", t, i,
                                    std::string(static_cast<std::size_t>(i % 300), 'a' + t)));
        // Lines of different threads may come in any order, but those of one thread must keep
        // theirs: next[t] is the line number expected from thread t.
        EXPECT_EQ(i, next[t]++) << line;
        pos = end + 1;
        ++count;
    }
    // The order check cannot notice lines missing at the end of a thread's output; the total can.
    EXPECT_EQ(count, static_cast<std::size_t>(THREADS * LINES));
}

// The first descriptor stays open while the second opening cuts the file to nothing. If the first
// sink went on at its old offset, the line "after" would land behind a gap of zero bytes; the
// exact comparison holds only if writes go to the current end of the file.
TEST(Log, ASecondInstanceEmptyingTheFileLeavesNoHole) {
    TempDir temp;
    const auto path = temp.path() / "Log.txt";
    auto first = open_log_file(path);
    ASSERT_TRUE(first);
    spdlog::logger first_run("qx_core", std::make_shared<LogFileSink>(*first));
    for (int i = 0; i < 100; ++i) {
        first_run.info("line {}", i);
    }
    auto second = open_log_file(path);  // another instance starts: the file is emptied
    ASSERT_TRUE(second);
    const auto second_sink = std::make_shared<LogFileSink>(*second);
    first_run.info("after");
    EXPECT_EQ(read_file(path), " INFO after\n");
}

TEST(Log, EachRunEmptiesTheFileAndFiltersWhateverTheEnvironment) {
    TempDir temp;
    // Neither directory below the temporary one exists yet, so set-up has to create both before it
    // can open the file.
    const auto path = temp.path() / "missing" / "Nimbrel" / "Log.txt";
    EXPECT_EQ(run_in_child([&] {
                  ::setenv("NO_COLOR", "1", 1);
                  ::setenv("SPDLOG_LEVEL", "trace", 1);
                  // The variables are set before this call, so a set-up that read them would let
                  // the debug lines through and fail the comparison below.
                  set_up_logging(path);
                  logger("qx_core::plugins::vitrel_app::settings")->info("first run");
                  logger("qx_core::plugins::vitrel_app::settings")->debug("not written");
                  logger("qx_gpu::device")->warn("not written");
                  logger("qx_gpu::device")->error("gpu error");
                  logger("qx_gpu::shader")->warn("shader warning");
                  logger("qx_gpu::shader")->info("not written");
                  // spdlog's own functions go through the default logger, which set-up must
                  // therefore also point at the file and filter.
                  spdlog::info("plain interface");
                  spdlog::debug("not written");
              }),
              0);
    EXPECT_EQ(read_file(path),
              " INFO first run\nERROR gpu error\n WARN shader warning\n INFO plain interface\n");

    // A fresh child can set up logging again, on the same path; that only its line remains shows
    // that set-up emptied the file.
    EXPECT_EQ(run_in_child([&] {
                  set_up_logging(path);
                  logger("qx_core")->info("second run");
              }),
              0);
    EXPECT_EQ(read_file(path), " INFO second run\n");
}

// QX_PANIC must stay exactly two lines below this one: a line added or removed in between makes
// the expected number wrong.
constexpr int PANIC_LINE = __LINE__ + 2;
[[noreturn]] void fail_task() {
    QX_PANIC("task {} failed: {}", 7, "bad input");
}

TEST(Log, PanicHookWritesOneLineAndTheThreadGoesOn) {
    TempDir temp;
    const auto path = temp.path() / "Log.txt";
    EXPECT_EQ(run_in_child([&] {
                  set_up_logging(path);
                  std::thread worker([&] {
                      // The panic reaches the catch below as a PanicUnwind, which is swallowed so
                      // that the thread can log once more.
                      base::PanicCatchScope scope;
                      try {
                          fail_task();
                      } catch (const base::PanicUnwind&) {
                      }
                      logger("qx_core")->info("still working");
                  });
                  // Destroying a thread that was not joined would terminate the child, and its
                  // last line might be missing.
                  worker.join();
              }),
              0);
    const std::string text = read_file(path);
    const auto panic = testing::find_panic_line(text, "task 7 failed: bad input");
    ASSERT_TRUE(panic) << text;
    EXPECT_TRUE(panic->file.ends_with("log_test.cpp")) << panic->file;
    EXPECT_EQ(panic->line, PANIC_LINE);
    // One newline belongs to the panic and one to the line after it; a panic report spread over
    // several lines would give more.
    EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 2) << text;
    EXPECT_TRUE(text.starts_with("ERROR [panic] ")) << text;
    EXPECT_TRUE(text.ends_with(": task 7 failed: bad input\n INFO still working\n")) << text;
}

TEST(Log, WithoutAFileTheFailureGoesToStandardErrorOnly) {
    TempDir temp;
    write_file(temp.path() / "plain", "x");
    // "plain" is a regular file, so a path below it cannot be opened, whatever the user's
    // permissions are.
    const auto under_file = temp.path() / "plain" / "Log.txt";
    const auto stderr_path = temp.path() / "stderr.txt";
    struct Case {
        utils::OptionalPath path;
        std::string expected;
    };
    const Case cases[]{
        {under_file, "Failed to open log file in \"" + under_file.string() + "\": (IO) Not a directory\n"},
        {std::nullopt, "Failed to open log file: Could not find path\n"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(run_in_child([&] {
                      (void)std::freopen(stderr_path.c_str(), "w", stderr);
                      // Standard error already points to the file here, so the failure message is
                      // caught. The "w" mode empties that file for each case.
                      set_up_logging(c.path);
                      // Both errors pass the filter but have no file to go to; the exact
                      // comparison below shows that they do not fall back to standard error.
                      logger("qx_core")->error("goes nowhere");
                      spdlog::error("goes nowhere either");
                  }),
                  0);
        EXPECT_EQ(read_file(stderr_path), c.expected);
    }
}

}  // namespace
}  // namespace qx::core::log
