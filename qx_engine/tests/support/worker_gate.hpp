#pragma once
// Test helper: holds one worker of a pool until opened, so that tasks spawned meanwhile queue
// up and then run in the executor's order. Its state is shared with the holding task, so the
// gate may go before the pool; it opens itself when it goes.

#include "qx_engine/task_pool.hpp"

#include <future>
#include <memory>

namespace qx::engine::test_support {

class WorkerGate {
public:
    WorkerGate() = default;
    WorkerGate(const WorkerGate&) = delete;
    WorkerGate& operator=(const WorkerGate&) = delete;
    ~WorkerGate() { open(); }

    // Returns once a worker of `pool` is held (priority above every task of the tests).
    void occupy(TaskPool& pool) {
        auto entered = std::make_shared<std::promise<void>>();
        auto entered_future = entered->get_future();
        pool.spawn_with_priority(1 << 20, [entered, opened = opened_] {
            entered->set_value();
            opened.wait();
        }).detach();
        entered_future.wait();
    }
    void open() {
        if (!is_open_) open_.set_value();
        is_open_ = true;
    }

private:
    std::promise<void> open_;
    std::shared_future<void> opened_ = open_.get_future().share();
    bool is_open_ = false;
};

}  // namespace qx::engine::test_support
