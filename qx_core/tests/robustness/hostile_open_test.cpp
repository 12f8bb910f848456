// Files whose opening could hold a worker for ever (a FIFO, a folder, an empty file): only
// regular files reach the PDF library, the error window says why, the pool stays free for the next
// load, and a pool shut down with a worker held in a system call does not wait for it.
#include "loader_bench.hpp"

#include "../loading/written_documents.hpp"
#include "../support/test_support.hpp"

#include "qx_engine/task_pool.hpp"
#include "qx_gui/headless_gui.hpp"
#include "qx_mupdf/document.hpp"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <future>
#include <thread>

namespace qx::core::loading {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

constexpr auto CEILING = 20s;  // generous: nothing here should wait at all

// A folder with a FIFO "pipe.pdf", a folder "folder.pdf", an empty "empty.pdf" and a good PDF.
struct HostileFiles {
    core::testing::TempDir dir;
    fs::path fifo = dir.path() / "pipe.pdf";
    fs::path folder = dir.path() / "folder.pdf";
    fs::path empty = dir.path() / "empty.pdf";
    fs::path good = dir.path() / "good.pdf";

    HostileFiles() {
        EXPECT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
        fs::create_directory(folder);
        std::ofstream(empty, std::ios::binary).flush();
        std::ofstream(good, std::ios::binary) << testing::pdf_of_objects(testing::pages_objects(2, "", {}, {}));
    }
    // Gives a reader held in opening the FIFO its writer, so that a test that failed can end.
    void release_fifo() const {
        const int fd = ::open(fifo.c_str(), O_WRONLY | O_NONBLOCK);
        if (fd >= 0) ::close(fd);
    }
};

TEST(HostileOpen, OnlyNonEmptyRegularFilesAreOpenedAndNothingWaits) {
    HostileFiles files;
    const struct {
        fs::path path;
        std::string reason;
    } cases[] = {
        {files.fifo, "not a regular file"},
        {files.folder, "is a folder"},
        {files.empty, "empty file"},
        {files.dir.path() / "missing.pdf", "No such file or directory"},
    };
    for (const auto& c : cases) {
        auto opened = std::async(std::launch::async, [&] { return mupdf::open_document(c.path.string()); });
        if (opened.wait_for(CEILING) != std::future_status::ready) {
            ADD_FAILURE() << c.path << ": the open waits";
            files.release_fifo();
        }
        const auto result = opened.get();
        ASSERT_FALSE(result.has_value()) << c.path;
        EXPECT_EQ(mupdf::format_binding_error(result.error()),
                  "Error 2: cannot open " + c.path.string() + ": " + c.reason);
    }
    const auto good = mupdf::open_document(files.good.string());
    ASSERT_TRUE(good.has_value());
    EXPECT_EQ(count_chapter_pages(*good).pages, 2U);
}

TEST(HostileOpen, AFifoGetsTheErrorWindowAndLeavesThePoolFree) {
    HostileFiles files;
    Loader bench;
    core::testing::LogCapture log({LOAD_DOCUMENT_TARGET});
    bench.frame(files.fifo);
    if (!bench.settle()) {
        files.release_fifo();
        FAIL() << "the open of a FIFO holds the pool's worker";
    }
    const auto* error = std::get_if<load_state::OpenError>(&bench.loader.state());
    ASSERT_NE(error, nullptr);
    EXPECT_EQ(mupdf::format_binding_error(error->error), "Error 2: cannot open " + files.fifo.string() + ": not a regular file");
    EXPECT_EQ(bench.loader.buttons().count("Close"), 1U) << "the error window is up";

    // The one worker is free: the next document loads.
    bench.frame(files.good);
    ASSERT_TRUE(bench.settle());
    ASSERT_EQ(bench.started.size(), 1U);
}

TEST(HostileOpen, ShutdownDoesNotWaitForAWorkerHeldInASystemCall) {
    int pipe_ends[2];
    ASSERT_EQ(::pipe(pipe_ends), 0);
    std::promise<void> reading;
    auto pool = std::make_unique<engine::TaskPool>("held", 2);
    pool->spawn([&, fd = pipe_ends[0]] {
           reading.set_value();
           char byte = 0;
           (void)::read(fd, &byte, 1);  // a file that never answers
       })
        .detach();
    reading.get_future().wait();
    auto shut = std::async(std::launch::async, [&] { return pool->shutdown_within(200ms); });
    const bool returned = shut.wait_for(CEILING) == std::future_status::ready;
    ASSERT_EQ(::write(pipe_ends[1], "x", 1), 1);  // lets the held worker end
    ASSERT_TRUE(returned) << "shutdown waits for the held worker";
    EXPECT_FALSE(shut.get()) << "a worker was left running";
    pool.reset();  // the pool goes while its abandoned worker may still be ending
    ::close(pipe_ends[1]);  // the read end stays: the worker may still hold it

    engine::TaskPool idle("idle", 2);
    EXPECT_TRUE(idle.shutdown_within(CEILING / 4)) << "idle workers end at once";
}

}  // namespace
}  // namespace qx::core::loading
