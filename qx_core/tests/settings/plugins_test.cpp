// The thin plugins inside a real application: the log plugin with a panic in a pool task, and
// the recent-files systems. Each runs in a child process: the log is set up once per process
// and the data folder is fixed at its first use.

#include "log/vitrel_log_plugin.hpp"
#include "qx_engine/app.hpp"
#include "qx_engine/core_plugins.hpp"
#include "qx_engine/task_pool.hpp"
#include "settings/recent_files_plugin.hpp"
#include "test_support.hpp"

#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>


namespace qx::core::settings {
namespace {

using testing::read_file;
using testing::TempDir;

// Runs `body` in a child process with the data folder under `data_home`; its exit status.
int run_in_child(const std::filesystem::path& data_home, const std::function<int()>& body) {
    // The child receives only the thread that calls fork, so the app and its pool have to be built
    // inside the body and not brought along from the parent.
    const pid_t child = ::fork();
    if (child == 0) {
        ::setenv("XDG_DATA_HOME", data_home.c_str(), 1);
        const int status = body();
        // _exit runs no exit handlers and flushes no stdio buffers, so buffered output has to be
        // written out here or it is lost.
        std::fflush(nullptr);
        ::_exit(status);
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    // A child ended by a signal has no exit status and counts as -1. An exit status lies between 0
    // and 255, so a crash cannot pass for a body's result.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// The panic stands two lines below this one, after the function's head. The three lines must stay
// together, or the check of the logged line number fails.
constexpr int PLUGIN_PANIC_LINE = __LINE__ + 2;
int failing_task(int page) {
    QX_PANIC("page {} could not be read: {}", page, "broken stream");
}

TEST(Plugins, PanicInAPoolTaskIsLoggedOnceAndThePoolGoesOn) {
    TempDir temp;
    EXPECT_EQ(run_in_child(temp.path(), [] {
                  engine::App app;
                  app.add_plugins(engine::PanicHandlerPlugin{})
                      .add_plugins(log::VitrelLogPlugin{})
                      .add_plugins(engine::TaskPoolPlugin{});
                  // Each failed step returns a number of its own, so the comparison with 0 in the
                  // parent shows which one it was.
                  if (!app.is_plugin_added("qx::core::log::VitrelLogPlugin")) return 2;
                  auto& pool = engine::AsyncComputeTaskPool::get();
                  auto failed = pool.spawn([] { return failing_task(7); }).wait();
                  if (failed || failed.error().kind != engine::TaskFailure::Kind::Panicked) return 3;
                  auto working = pool.spawn([] { return 42; }).wait();
                  return working && *working == 42 ? 0 : 4;
              }),
              0);
    const std::string log = read_file(temp.path() / "Nimbrel" / "Log.txt");
    const auto panic = testing::find_panic_line(log, "page 7 could not be read: broken stream");
    ASSERT_TRUE(panic) << log;
    EXPECT_TRUE(panic->file.ends_with("plugins_test.cpp")) << panic->file;
    EXPECT_EQ(panic->line, PLUGIN_PANIC_LINE);
    EXPECT_EQ(panic->count, 1) << "one line per panic:\n" << log;
    // Equal first and last positions mean that the mark does not occur twice in the log, whatever
    // message follows it.
    EXPECT_EQ(log.find("[panic]"), log.rfind("[panic]")) << log;
}

TEST(Plugins, RecentFilesSystemsKeepTheFile) {
    TempDir temp;
    using settings::RecentFiles;
    using settings::AppSettings;
    EXPECT_EQ(run_in_child(temp.path(), [] {
                  engine::App app;
                  // The limit comes from this resource: lowering max_recent_files further down is
                  // what shortens the list.
                  app.insert_resource(AppSettings{});
                  app.add_plugins(settings::RecentFilesPlugin{});
                  app.update();
                  auto* recent = app.world().get_resource_mut<RecentFiles>();
                  if (recent == nullptr || !recent->files.empty() || !recent->watcher) return 2;
                  add_recent_file(*recent, "/docs/a.pdf");
                  add_recent_file(*recent, "/docs/b.pdf");
                  app.update();
                  // The list is now b before a, the newest first. A limit of 1 cuts from the end
                  // at the next update, so only "/docs/b.pdf" stays in the file.
                  app.world().get_resource_mut<AppSettings>()->max_recent_files = 1;
                  app.update();
                  return 0;
              }),
              0);
    EXPECT_EQ(read_file(temp.path() / "Nimbrel" / "Recent.txt"), "/docs/b.pdf\n");
}

}  // namespace
}  // namespace qx::core::settings
