// The loaders of "Settings.toml", "Window.toml" and "Recent.txt" refuse a path that is not a
// regular file without waiting on it (a FIFO would block a read for ever) and read a symbolic
// link to a regular file like the file itself.

#include "settings/recent_files.hpp"
#include "settings/settings_file.hpp"
#include "settings/window_state.hpp"
#include "test_support.hpp"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <functional>
#include <future>

namespace qx::core {
namespace {

using testing::LogCapture;
using testing::read_file;
using testing::TempDir;
using testing::write_file;

struct Loader {
    std::string file_name;
    std::string failure;  // the message of the loader's warning
    std::string sample;   // a file text whose record differs from the loader's default
    // Loads the file at the path; true when the record read is the sample's.
    std::function<bool(const std::filesystem::path&)> loads_sample;
};

const std::vector<Loader>& loaders() {
    static const std::vector<Loader> all{
        {"Settings.toml", "Failed to load settings", "start_in_dark_mode = true\n",
         [](const std::filesystem::path& path) { return settings::load_settings_at(path).start_in_dark_mode; }},
        {"Window.toml", "Failed to load window state", "x = 1\ny = 2\nwidth = 3\nheight = 4\nis_maximized = true\n",
         [](const std::filesystem::path& path) {
             return settings::load_window_state_at(path) == settings::WindowState{1, 2, 3, 4, true};
         }},
        {"Recent.txt", "Failed to load recent files", "/a.pdf\n",
         [](const std::filesystem::path& path) {
             const auto files = settings::load_recent_files_at(path, 40);
             return files.size() == 1 && files[0].path == "/a.pdf";
         }},
    };
    return all;
}

// Runs `load` on a thread of its own. A load that waits on the FIFO is released by opening the
// FIFO's writing end, so that a loader which blocks fails the test instead of hanging it.
std::optional<bool> load_without_waiting(const std::filesystem::path& fifo, const std::function<bool()>& load) {
    auto done = std::async(std::launch::async, load);
    if (done.wait_for(std::chrono::seconds(30)) == std::future_status::ready) {
        return done.get();
    }
    const int fd = ::open(fifo.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd >= 0) {
        ::close(fd);
    }
    done.wait();
    return std::nullopt;
}

TEST(FileKinds, AFifoIsRefusedWithoutWaitingForAWriter) {
    for (const Loader& loader : loaders()) {
        TempDir temp;
        const auto fifo = temp.path() / loader.file_name;
        ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
        const auto link = temp.path() / "link" / loader.file_name;
        std::filesystem::create_directories(link.parent_path());
        std::filesystem::create_symlink(fifo, link);
        for (const auto& path : {fifo, link}) {
            LogCapture log({"qx_core::utils::directories"});
            const auto loaded = load_without_waiting(fifo, [&] { return loader.loads_sample(path); });
            ASSERT_TRUE(loaded) << path << ": the load waited on the FIFO";
            EXPECT_FALSE(*loaded);
            EXPECT_EQ(log.lines(), std::vector<std::string>{" WARN " + loader.failure + " at \"" + path.string() +
                                                            "\": (IO) not a regular file"});
            struct stat info {};
            ASSERT_EQ(::stat(fifo.c_str(), &info), 0);
            EXPECT_TRUE(S_ISFIFO(info.st_mode)) << path << ": the FIFO must stay";
        }
    }
}

TEST(FileKinds, ADeviceOrFolderIsRefusedAndALinkToAFileIsRead) {
    for (const Loader& loader : loaders()) {
        TempDir temp;
        const auto target = temp.path() / "dotfiles" / loader.file_name;
        write_file(target, loader.sample);
        struct Case {
            const char* name;
            std::filesystem::path link_target;
            std::string error;  // after "(IO) "; empty: the sample is read
        };
        const Case cases[]{
            {"link to a regular file", target, ""},
            {"link to a link to a regular file", temp.path() / "dotfiles" / "again", ""},
            {"link to a device", "/dev/null", "not a regular file"},
            {"link to a folder", temp.path(), "Is a directory"},
        };
        std::filesystem::create_symlink(target, temp.path() / "dotfiles" / "again");
        for (const Case& c : cases) {
            const auto link = temp.path() / "Nimbrel" / loader.file_name;
            std::filesystem::remove_all(link.parent_path());
            std::filesystem::create_directories(link.parent_path());
            std::filesystem::create_symlink(c.link_target, link);
            LogCapture log({"qx_core::utils::directories"});
            EXPECT_EQ(loader.loads_sample(link), c.error.empty()) << loader.file_name << ", " << c.name;
            const std::vector<std::string> warnings =
                c.error.empty() ? std::vector<std::string>{}
                                : std::vector<std::string>{" WARN " + loader.failure + " at \"" + link.string() +
                                                           "\": (IO) " + c.error};
            EXPECT_EQ(log.lines(), warnings) << loader.file_name << ", " << c.name;
            EXPECT_TRUE(std::filesystem::is_symlink(link)) << loader.file_name << ", " << c.name;
            EXPECT_EQ(read_file(target), loader.sample) << loader.file_name << ", " << c.name;
        }
    }
}

}  // namespace
}  // namespace qx::core
