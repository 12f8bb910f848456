#pragma once
// The executor behind every task pool: which waiting task a worker takes next.
//
// Three queues. `ByPriority` tasks wait in a max-heap and the largest priority is taken first
// (among equal priorities, any one). `ByPage` tasks wait in an ordered map from page key to a
// list, and are taken only when no priority task waits: the key nearest the focus key (ties go to
// the higher page), and within a key the task scheduled last. `WhenIdle` tasks (work done ahead
// of need, such as pipelines compiled before any page asks for them) wait in a second max-heap
// and are taken only when neither of the other queues holds a task. The focus is one word,
// written by the main thread and read by workers without a lock.
//
// Usage rules: schedule and take from any thread. Workers sleep in take_or_wait when both
// queues are empty. At most one wake-up is in flight: a schedule wakes one sleeper unless one was
// already woken and has not come back yet; a woken worker that finds a task passes the wake-up on
// before running it, so sleepers join in one at a time while work remains.

#include "qx_engine/task.hpp"

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <vector>

namespace qx::engine {

class TaskExecutor {
public:
    void schedule(std::shared_ptr<TaskRecord> task, TaskPriority priority);  // queue and wake one
    std::shared_ptr<TaskRecord> take();  // the next task by the order above, or null when idle
    // Like take, but sleeps while both queues are empty; null once stop() was called.
    std::shared_ptr<TaskRecord> take_or_wait();
    void stop();                                    // wakes every sleeper; take_or_wait ends
    std::vector<std::shared_ptr<TaskRecord>> drain();  // removes every waiting task

    void set_focus_page(std::uint64_t page) {  // plain store of the page's key
        focus_key_.store(static_cast<std::uint64_t>(page_key(page)), std::memory_order_relaxed);
    }
    [[nodiscard]] std::uint64_t focus_page() const {  // 2^63 until a focus was set
        return focus_key_.load(std::memory_order_relaxed) ^ PAGE_KEY_FLIP;
    }
    [[nodiscard]] std::size_t waiting() const { return queued_.load(); }  // tasks in the queues
    [[nodiscard]] bool stopped() const { return stopping_.load(); }        // stop() was called

private:
    struct PriorityEntry {
        std::shared_ptr<TaskRecord> task;
        std::int64_t priority;
    };

    std::mutex priority_mutex_;
    std::vector<PriorityEntry> priority_queue_;  // a max-heap on priority
    std::mutex idle_mutex_;
    std::vector<PriorityEntry> idle_queue_;  // a max-heap on priority, after both other queues
    std::mutex page_mutex_;
    std::map<std::int64_t, std::vector<std::shared_ptr<TaskRecord>>> page_queue_;
    std::atomic<std::uint64_t> focus_key_{0};  // the focus page's key, as an unsigned word

    std::shared_ptr<TaskRecord> take_page();  // the page task nearest the focus, or null
    void notify();  // wakes one sleeper unless a wake-up is in flight

    std::mutex sleep_mutex_;
    std::condition_variable wake_;
    std::size_t sleeping_ = 0;           // guarded by sleep_mutex_: workers registered as asleep
    std::size_t wake_tokens_ = 0;        // guarded by sleep_mutex_: wake-ups not yet taken
    std::atomic<bool> notified_{true};   // a sleeper was told to look, or none sleeps
    std::atomic<std::size_t> queued_{0};  // tasks in both queues
    std::atomic<bool> stopping_{false};   // written under sleep_mutex_
};

}  // namespace qx::engine
