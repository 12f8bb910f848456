// `nimbrel` itself under Xvfb on a hostile file: a FIFO named on the command line gets the error
// window, and the program still ends soon after its window is closed.
#include "nimbrel_process.hpp"

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace qx::core::testing {
namespace {

namespace fs = std::filesystem;
using engine::testing::contains;
using engine::testing::run_command;
using namespace std::chrono_literals;

TEST(NimbrelHostile, AFifoDocumentGetsTheErrorWindowAndTheProgramStillEnds) {
    TempDir data;
    const fs::path fifo = data.path() / "pipe.pdf";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    Nimbrel app(data.path(), {fifo.string()});
    const std::string id = app.visible_window();
    ASSERT_FALSE(id.empty()) << "no visible window";
    const std::string failure = "ERROR Failed to open document: Error 2: cannot open " + fifo.string() + ": not a regular file";
    EXPECT_TRUE(poll_until([&] { return contains(read_file(app.log()), failure); }, 60s)) << read_file(app.log());

    run_command("wmctrl -i -c " + id);
    EXPECT_EQ(app.wait(5s), 0) << "the program ends within 5 s of the close";
}

}  // namespace
}  // namespace qx::core::testing
