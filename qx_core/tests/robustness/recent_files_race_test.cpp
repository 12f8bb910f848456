// Two instances writing the recent files in the same moment lose nothing: each write holds the
// lock the instances share and merges another's write that its watcher has not reported yet.
#include "settings/recent_files.hpp"

#include "../support/test_support.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <barrier>
#include <thread>

namespace qx::core {
namespace {

namespace fs = std::filesystem;

std::vector<std::string> lines_of(const std::string& text) {
    std::vector<std::string> lines;
    for (std::size_t start = 0, end; (end = text.find('\n', start)) != std::string::npos; start = end + 1) {
        lines.push_back(text.substr(start, end - start));
    }
    return lines;
}

TEST(RecentFilesRace, TwoInstancesWritingTheRecentFilesAtOnceLoseNothing) {
    testing::TempDir dir;
    const fs::path path = dir.path() / "Recent.txt";
    settings::RecentFiles first = settings::setup_recent_files_at(path, 40, {});
    settings::RecentFiles second = settings::setup_recent_files_at(path, 40, {});
    int lost = 0;
    constexpr int TRIALS = 200;
    for (int trial = 0; trial < TRIALS; ++trial) {
        const std::string a = "/first/" + std::to_string(trial) + ".pdf";
        const std::string b = "/second/" + std::to_string(trial) + ".pdf";
        settings::add_recent_file(first, a);
        settings::add_recent_file(second, b);
        // Both write in the same frame; neither watcher has reported the other's write yet.
        std::barrier start(2);
        std::thread other([&] {
            start.arrive_and_wait();
            settings::update_recent_files_at(second, 40, path);
        });
        start.arrive_and_wait();
        settings::update_recent_files_at(first, 40, path);
        other.join();
        const std::vector<std::string> listed = lines_of(testing::read_file(path));
        const bool both = std::find(listed.begin(), listed.end(), a) != listed.end() &&
                          std::find(listed.begin(), listed.end(), b) != listed.end();
        lost += both ? 0 : 1;
    }
    EXPECT_EQ(lost, 0) << "trials of " << TRIALS << " that lost an entry";
}

}  // namespace
}  // namespace qx::core
