/*
 * Sets counters and flags directly on a PageProgress and compares is_complete() with a table of
 * expected answers, then checks that a newly made shared array reads as zero and incomplete.
 */
#include "capture/page_progress.hpp"

#include <gtest/gtest.h>

namespace qx::core::capture {
namespace {

TEST(PageProgress, CompleteWithBothFlagsAndEqualCounters) {
    // Equal counters suffice whatever their value: the first row has 0 started and 0 done, the
    // second fails because 3 started but 2 are done.
    const struct {
        const char* name;
        bool capture_finished;
        bool post_scheduled;
        std::uint64_t started, done, post_done, post_expected;
        bool complete;
    } cases[] = {
        {"nothing captured, post-processing reported", true, true, 0, 0, 2, 2, true},
        {"tessellation pending", true, true, 3, 2, 1, 1, false},
        {"post stage pending", true, true, 1, 1, 1, 2, false},
        {"cancelled before post-processing", true, false, 0, 0, 0, 0, false},
        {"capture still running", false, true, 0, 0, 0, 0, false},
    };
    for (const auto& c : cases) {
        PageProgress progress;
        progress.tessellation_started = c.started;
        progress.tessellation_done = c.done;
        progress.post_done = c.post_done;
        progress.post_expected = c.post_expected;
        if (c.capture_finished) progress.set_capture_finished();
        if (c.post_scheduled) progress.set_post_scheduled();
        EXPECT_EQ(progress.is_complete(), c.complete) << c.name;
    }
}

TEST(PageProgress, SharedArrayStartsAtZero) {
    // Nothing started equals nothing done here, so the unset flags are what keep a new page
    // incomplete.
    const PageProgressArray pages = make_page_progress(3);
    for (std::size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(pages[i].post_expected.load(), 0U);
        EXPECT_FALSE(pages[i].is_complete());
    }
}

}  // namespace
}  // namespace qx::core::capture
