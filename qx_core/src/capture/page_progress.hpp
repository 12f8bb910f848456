#pragma once
// PageProgress: the per-page record in which every kind of work on a page counts itself, so that
// the Document and the user interface can tell when the page is complete without asking the jobs.
// One record per page, in an array shared by reference count with the load's jobs.

#include <atomic>
#include <cstdint>
#include <memory>

namespace qx::core::capture {

struct PageProgress {
    std::atomic<std::uint64_t> tessellation_started{0};  // batches handed to tessellation jobs
    std::atomic<std::uint64_t> tessellation_done{0};     // tessellation jobs finished
    std::atomic<std::uint64_t> post_done{0};             // post-processing stages finished
    std::atomic<std::uint64_t> post_expected{0};         // stages that will report to post_done
    std::atomic<std::uint8_t> capture_finished{0};       // the capture run of the page is over
    std::atomic<std::uint8_t> post_scheduled{0};         // post_expected holds its final value

    // The writers, each counter by atomic addition from any thread, each flag by its one writer.
    // The flags are stored with release order after the values they publish (post_expected is
    // written before post_scheduled is set).
    void count_tessellation_started() { tessellation_started.fetch_add(1, std::memory_order_acq_rel); }
    void count_tessellation_done() { tessellation_done.fetch_add(1, std::memory_order_acq_rel); }
    void count_post_done() { post_done.fetch_add(1, std::memory_order_acq_rel); }
    void set_capture_finished() { capture_finished.store(1, std::memory_order_release); }
    void set_post_scheduled() { post_scheduled.store(1, std::memory_order_release); }
    // Post-processing: the final number of stages that will report, then the flag that says so.
    void schedule_post(std::uint64_t expected) {
        post_expected.store(expected, std::memory_order_relaxed);
        set_post_scheduled();
    }

    // Both flags set and both (done, expected) pairs equal. The flags are read with acquire order,
    // so a set post_scheduled guarantees the final post_expected.
    [[nodiscard]] bool is_complete() const {
        if (capture_finished.load(std::memory_order_acquire) == 0) return false;
        if (post_scheduled.load(std::memory_order_acquire) == 0) return false;
        return tessellation_started.load(std::memory_order_acquire) ==
                   tessellation_done.load(std::memory_order_acquire) &&
               post_done.load(std::memory_order_acquire) == post_expected.load(std::memory_order_acquire);
    }
};

// The shared array of one load, one record per page.
using PageProgressArray = std::shared_ptr<PageProgress[]>;

inline PageProgressArray make_page_progress(std::size_t page_count) {
    // make_shared of an array copies one initial element into every slot; atomics do not copy.
    return PageProgressArray(new PageProgress[page_count]);
}

}  // namespace qx::core::capture
