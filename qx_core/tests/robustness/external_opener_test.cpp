// A link opener that stays in the foreground (a launcher that waits for the browser) holds no
// pool worker: its exit is reaped elsewhere, and a failed exit is still reported.
#include "app/external_link.hpp"

#include "../support/test_support.hpp"

#include "qx_engine/task_pool.hpp"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <chrono>
#include <cstdlib>
#include <algorithm>
#include <functional>
#include <future>
#include <thread>

namespace qx::core {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

constexpr auto CEILING = 20s;

bool eventually(const std::function<bool()>& done) {
    const auto end = std::chrono::steady_clock::now() + CEILING;
    while (!done()) {
        if (std::chrono::steady_clock::now() > end) return false;
        std::this_thread::sleep_for(10ms);
    }
    return true;
}

// A fake xdg-open first on PATH that records each start, then stays until the file "release"
// appears and exits with status 4.
struct HeldOpener {
    testing::TempDir dir;
    std::string old_path = std::getenv("PATH") != nullptr ? std::getenv("PATH") : "";
    fs::path starts = dir.path() / "starts";
    fs::path release = dir.path() / "release";

    HeldOpener() {
        const fs::path script = dir.path() / "xdg-open";
        testing::write_file(script, "#!/bin/sh\necho \"$1\" >> '" + starts.string() + "'\nwhile [ ! -e '" +
                                        release.string() + "' ]; do sleep 0.05; done\nexit 4\n");
        ::chmod(script.c_str(), 0755);
        ::setenv("PATH", (dir.path().string() + ":" + old_path).c_str(), 1);
    }
    ~HeldOpener() {
        testing::write_file(release, "");
        ::setenv("PATH", old_path.c_str(), 1);
    }
    std::size_t started() const {
        const std::string text = fs::exists(starts) ? testing::read_file(starts) : "";
        return static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n'));
    }
};

TEST(ExternalOpener, OpenersThatStayInTheForegroundLeaveThePoolFree) {
    HeldOpener opener;
    engine::TaskPoolOptions options;
    options.io = {0, 0, 0.0F};
    options.async_compute = {2, 2, 1.0F};
    options.compute = {0, 0, 0.0F};
    engine::TaskPools pools(options);
    testing::LogCapture log({app::UTILS_TARGET});

    constexpr std::size_t LINKS = 6;
    for (std::size_t i = 0; i < LINKS; ++i) app::spawn_open_external_link("https://example.org/" + std::to_string(i), false);
    ASSERT_TRUE(eventually([&] { return opener.started() == LINKS; })) << opener.started() << " openers started";

    // Every opener still runs, and a later task (a load) still gets a worker.
    std::promise<void> later;
    auto ran_later = later.get_future();
    engine::AsyncComputeTaskPool::get().spawn([&later] { later.set_value(); }).detach();
    const bool ran = ran_later.wait_for(CEILING) == std::future_status::ready;
    testing::write_file(opener.release, "");
    ran_later.wait();  // once the openers end, in any case
    EXPECT_TRUE(ran) << "the openers hold the pool's workers";

    // The openers' failed exits are still reported, by whoever reaped them.
    ASSERT_TRUE(eventually([&] { return log.lines().size() == LINKS; })) << log.lines().size();
    for (const std::string& line : log.lines()) {
        EXPECT_TRUE(line.starts_with(" WARN Failed to follow external link \"https://example.org/")) << line;
        EXPECT_TRUE(line.ends_with("\": xdg-open exited with status 4")) << line;
    }
}

}  // namespace
}  // namespace qx::core
