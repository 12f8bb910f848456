/*
 * Hands queued tasks to worker threads. A task is filed in one of three queues, each with its own
 * mutex: a priority heap, a map of pages and an idle heap, and takers try them in that order.
 * Workers loop in take_or_wait and sleep on a condition variable; a flag, a sleeper count and wake
 * tokens decide when one is woken. Once stopped, workers get null even if tasks remain, and drain
 * collects those.
 */
#include "qx_engine/task_executor.hpp"

#include <algorithm>
#include <iterator>

namespace qx::engine {
namespace {

// Ordering by less-than makes a max-heap, so the largest priority value leaves first; equal values
// leave in no fixed order.
bool lower_priority(const auto& a, const auto& b) { return a.priority < b.priority; }

template <class Entry>
void push_entry(std::vector<Entry>& heap, Entry entry) {
    heap.push_back(std::move(entry));
    std::push_heap(heap.begin(), heap.end(), lower_priority<Entry, Entry>);
}

template <class Entry>
auto pop_entry(std::vector<Entry>& heap) {
    // pop_heap only swaps the top entry to the back, where it can be moved out and then removed.
    std::pop_heap(heap.begin(), heap.end(), lower_priority<Entry, Entry>);
    auto task = std::move(heap.back().task);
    heap.pop_back();
    return task;
}

}  // namespace

void TaskExecutor::schedule(std::shared_ptr<TaskRecord> task, TaskPriority priority) {
    if (priority.kind == TaskPriorityKind::ByPage) {
        std::lock_guard lock(page_mutex_);
        page_queue_[priority.value].push_back(std::move(task));
    } else if (priority.kind == TaskPriorityKind::WhenIdle) {
        std::lock_guard lock(idle_mutex_);
        push_entry(idle_queue_, PriorityEntry{std::move(task), priority.value});
    } else {
        std::lock_guard lock(priority_mutex_);
        push_entry(priority_queue_, PriorityEntry{std::move(task), priority.value});
    }
    queued_.fetch_add(1);
    notify();
}

void TaskExecutor::notify() {
    // A worker going to sleep clears notified_ and then looks at the queues once more, so either
    // it sees the task just queued or this sees notified_ cleared and wakes it.
    if (notified_.load() || notified_.exchange(true)) return;
    std::lock_guard lock(sleep_mutex_);
    // Each token stands for one promised wake-up. Capping them at the number of sleepers keeps
    // promises from piling up for workers that are already awake.
    if (sleeping_ > wake_tokens_) {
        ++wake_tokens_;
        wake_.notify_one();
    }
}

std::shared_ptr<TaskRecord> TaskExecutor::take() {
    {
        std::lock_guard lock(priority_mutex_);
        if (!priority_queue_.empty()) {
            queued_.fetch_sub(1);
            return pop_entry(priority_queue_);
        }
    }
    if (auto task = take_page()) return task;
    std::lock_guard lock(idle_mutex_);
    if (idle_queue_.empty()) return nullptr;
    queued_.fetch_sub(1);
    return pop_entry(idle_queue_);
}

std::shared_ptr<TaskRecord> TaskExecutor::take_page() {
    const auto focus = static_cast<std::int64_t>(focus_key_.load(std::memory_order_relaxed));
    std::lock_guard lock(page_mutex_);
    if (page_queue_.empty()) return nullptr;
    auto upper = page_queue_.lower_bound(focus);  // smallest key at or above the focus
    auto chosen = upper;
    if (upper == page_queue_.end()) {
        chosen = std::prev(upper);
    } else if (upper != page_queue_.begin()) {
        auto lower = std::prev(upper);  // largest key below the focus
        // Distances as unsigned differences: exact for any pair of 64-bit keys.
        const auto up = static_cast<std::uint64_t>(upper->first) - static_cast<std::uint64_t>(focus);
        const auto down = static_cast<std::uint64_t>(focus) - static_cast<std::uint64_t>(lower->first);
        // With focus 10 and pages 7 and 12, up is 2 and down is 3, so 12 is taken. On a tie, such
        // as 8 and 12, the higher key wins.
        if (up > down) chosen = lower;
    }
    // Within a page the task added last goes first. back() needs no check because a page is erased
    // as soon as it is empty.
    auto task = std::move(chosen->second.back());
    chosen->second.pop_back();
    if (chosen->second.empty()) page_queue_.erase(chosen);
    queued_.fetch_sub(1);
    return task;
}

std::shared_ptr<TaskRecord> TaskExecutor::take_or_wait() {
    while (true) {
        if (stopping_.load()) return nullptr;
        if (auto task = take()) {
            if (queued_.load() > 0) notify();  // more work: let another sleeper look
            return task;
        }
        std::unique_lock lock(sleep_mutex_);
        ++sleeping_;
        // If a token is still outstanding, a wake-up is already under way, so the flag stays set
        // and new schedules need not send another.
        notified_.store(wake_tokens_ > 0);
        if (auto task = take()) {  // the last look, now that schedules will wake us
            --sleeping_;
            // With nobody asleep the flag stays set, which lets notify return without taking the
            // sleep mutex.
            notified_.store(sleeping_ == 0 || wake_tokens_ > 0);
            lock.unlock();
            if (queued_.load() > 0) notify();
            return task;
        }
        // Waiting on the token rather than the bare signal ignores spurious wake-ups. Waking does
        // not reserve a task: another worker may take it first, and the loop then sleeps again.
        wake_.wait(lock, [&] { return stopping_.load() || wake_tokens_ > 0; });
        if (wake_tokens_ > 0) --wake_tokens_;
        --sleeping_;
        notified_.store(sleeping_ == 0 || wake_tokens_ > 0);
    }
}

void TaskExecutor::stop() {
    // Without this lock the notification could fall between a worker's check of stopping_ and its
    // wait, and that worker would sleep on.
    std::lock_guard lock(sleep_mutex_);
    stopping_ = true;
    wake_.notify_all();
}

std::vector<std::shared_ptr<TaskRecord>> TaskExecutor::drain() {
    std::vector<std::shared_ptr<TaskRecord>> out;
    while (auto task = take()) out.push_back(std::move(task));
    return out;
}

}  // namespace qx::engine
