// A FIFO named like the log file (in the data folder) does not hold up the start: only a regular
// file is taken as the log, and opening never waits for a reader.
#include "log/log_facility.hpp"
#include "nimbrel_process.hpp"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <future>

namespace qx::core::testing {
namespace {

namespace fs = std::filesystem;
using engine::testing::run_command;
using namespace std::chrono_literals;

constexpr auto CEILING = 20s;

TEST(LogFifo, AFifoNamedLikeTheLogFileIsRefusedWithoutWaiting) {
    TempDir dir;
    const fs::path log_path = dir.path() / "Log.txt";
    ASSERT_EQ(::mkfifo(log_path.c_str(), 0600), 0);
    for (const bool with_reader : {false, true}) {
        // A reader on the other end: the FIFO opens, and is still no log file.
        const int reader = with_reader ? ::open(log_path.c_str(), O_RDONLY | O_NONBLOCK) : -1;
        auto opened = std::async(std::launch::async, [&] { return log::open_log_file(log_path); });
        if (opened.wait_for(CEILING) != std::future_status::ready) {
            ADD_FAILURE() << "opening the log file waits for a reader";
            ::close(::open(log_path.c_str(), O_RDONLY | O_NONBLOCK));
        }
        const auto fd = opened.get();
        if (fd) ::close(*fd);
        if (reader >= 0) ::close(reader);
        ASSERT_FALSE(fd.has_value()) << with_reader;
        EXPECT_EQ(fd.error().text(), "(IO) not a regular file") << with_reader;
    }
    EXPECT_TRUE(fs::is_fifo(log_path)) << "left as it was";

    // A regular log file is still emptied and taken.
    fs::remove(log_path);
    write_file(log_path, "an earlier run\n");
    const auto fd = log::open_log_file(log_path);
    ASSERT_TRUE(fd.has_value());
    ASSERT_EQ(::write(*fd, "x\n", 2), 2);
    ::close(*fd);
    EXPECT_EQ(read_file(log_path), "x\n");
}

TEST(LogFifo, AFifoInPlaceOfTheLogFileDoesNotHoldUpTheStart) {
    TempDir data;
    fs::create_directories(data.path() / "Nimbrel");
    const fs::path log = data.path() / "Nimbrel" / "Log.txt";
    ASSERT_EQ(::mkfifo(log.c_str(), 0600), 0);
    Nimbrel app(data.path(), {QX_SHARED_DIR "/corpus/minimal-document.pdf"});
    const std::string id = app.visible_window();
    ASSERT_FALSE(id.empty()) << "the start is held up";
    run_command("wmctrl -i -c " + id);
    EXPECT_EQ(app.wait(), 0);
    EXPECT_TRUE(fs::is_fifo(log)) << "left as it was";
}

}  // namespace
}  // namespace qx::core::testing
