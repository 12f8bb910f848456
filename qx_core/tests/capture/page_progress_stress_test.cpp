// Page completion while its counters change on many threads. Built once more under
// ThreadSanitizer (qx_core_page_progress_tsan), which must find no race.
#include "capture/page_progress.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

namespace qx::core::capture {
namespace {

TEST(PageProgressStress, AReaderSeesCompletionOnlyWithTheFinalCounts) {
    constexpr std::size_t PAGES = 8;
    constexpr std::uint64_t JOBS = 64;    // tessellation jobs per page
    constexpr std::uint64_t STAGES = 16;  // post-processing stages per page
    const PageProgressArray progress = make_page_progress(PAGES);
    std::atomic<bool> wrong{false};

    std::vector<std::thread> threads;
    // The load job: starts the jobs of each page and finishes its capture.
    threads.emplace_back([&] {
        for (std::size_t page = 0; page < PAGES; ++page) {
            for (std::uint64_t job = 0; job < JOBS; ++job) progress[page].count_tessellation_started();
            progress[page].set_capture_finished();
        }
    });
    // Tessellation jobs and post-processing stages, each on its own thread per page.
    for (std::size_t page = 0; page < PAGES; ++page) {
        threads.emplace_back([&, page] {
            while (progress[page].capture_finished.load(std::memory_order_acquire) == 0) std::this_thread::yield();
            for (std::uint64_t job = 0; job < JOBS; ++job) progress[page].count_tessellation_done();
            progress[page].schedule_post(STAGES);
        });
        threads.emplace_back([&, page] {
            for (std::uint64_t stage = 0; stage < STAGES; ++stage) progress[page].count_post_done();
        });
    }
    // The Document: whenever a page reads complete, its counts are final.
    threads.emplace_back([&] {
        std::size_t complete = 0;
        while (complete < PAGES) {
            complete = 0;
            for (std::size_t page = 0; page < PAGES; ++page) {
                if (!progress[page].is_complete()) continue;
                ++complete;
                if (progress[page].post_expected.load(std::memory_order_relaxed) != STAGES ||
                    progress[page].tessellation_done.load(std::memory_order_relaxed) != JOBS) {
                    wrong = true;
                }
            }
            std::this_thread::yield();
        }
    });
    for (std::thread& thread : threads) thread.join();
    EXPECT_FALSE(wrong.load());
    for (std::size_t page = 0; page < PAGES; ++page) EXPECT_TRUE(progress[page].is_complete());
}

}  // namespace
}  // namespace qx::core::capture
