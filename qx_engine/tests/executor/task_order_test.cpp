#include "qx_engine/task_executor.hpp"
#include "qx_engine/task_pool.hpp"
#include "worker_gate.hpp"

#include <gtest/gtest.h>

#include <future>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <thread>
#include <string>
#include <vector>

namespace qx::engine {
namespace {

// A task that only carries a label, for reading the executor's order back.
std::shared_ptr<TypedTaskRecord<std::string>> labelled(std::string label) {
    return std::make_shared<TypedTaskRecord<std::string>>([label] { return label; }, std::source_location::current());
}

struct Spawn {
    TaskPriority priority;
    std::string label;
};

std::vector<std::string> take_all(TaskExecutor& executor) {
    std::vector<std::string> order;
    while (auto task = executor.take()) {
        EXPECT_TRUE(task->claim());
        task->execute();
        order.push_back(static_cast<TypedTaskRecord<std::string>&>(*task).take_outcome().value());
    }
    return order;
}

TaskPriority page(std::uint64_t p) { return TaskPriority::by_page(p); }
TaskPriority prio(std::int64_t p) { return TaskPriority::by_priority(p); }
TaskPriority idle(std::int64_t p) { return TaskPriority::when_idle(p); }

TEST(TaskExecutor, TakesPrioritiesFirstThenPagesNearestTheFocus) {
    struct Case {
        const char* name;
        std::optional<std::uint64_t> focus;
        std::vector<Spawn> spawns;
        std::vector<std::string> order;
    };
    const std::vector<Case> cases = {
        {"priority tasks before any page task, whatever the focus", 7,
         {{page(7), "p7"}, {prio(-256), "load"}, {prio(256), "open"}, {prio(-128), "drop"}, {prio(16), "search"}},
         {"open", "search", "drop", "load", "p7"}},
        {"equal distance goes to the higher page", 10, {{page(7), "p7"}, {page(13), "p13"}}, {"p13", "p7"}},
        {"the strictly nearer lower page goes first", 10, {{page(8), "p8"}, {page(13), "p13"}}, {"p8", "p13"}},
        {"within a page the last scheduled first", 3, {{page(3), "a"}, {page(3), "b"}, {page(3), "c"}}, {"c", "b", "a"}},
        {"an unset focus runs from the last page down", std::nullopt,
         {{page(3), "p3"}, {page(9), "p9"}, {page(0), "p0"}, {page(5), "p5"}}, {"p9", "p5", "p3", "p0"}},
        {"alternating sides around the focus", 5,
         {{page(2), "p2"}, {page(3), "p3"}, {page(4), "p4"}, {page(5), "p5"}, {page(6), "p6"}, {page(7), "p7"}, {page(9), "p9"}},
         {"p5", "p6", "p4", "p7", "p3", "p2", "p9"}},
        {"work ahead of need waits for every priority and page task", 7,
         {{idle(0), "pipeline"}, {page(7), "p7"}, {idle(5), "first pipeline"}, {prio(-256), "load"}, {page(8), "p8"},
          {prio(64), "needed pipeline"}},
         {"needed pipeline", "load", "p7", "p8", "first pipeline", "pipeline"}},
        {"focus on page 0 and the largest page", 0,
         {{page(UINT64_MAX >> 1), "far"}, {page(1), "p1"}, {page(0), "p0"}}, {"p0", "p1", "far"}},
    };
    for (const auto& c : cases) {
        TaskExecutor executor;
        if (c.focus) executor.set_focus_page(*c.focus);
        for (const auto& s : c.spawns) executor.schedule(labelled(s.label), s.priority);
        EXPECT_EQ(take_all(executor), c.order) << c.name;
        EXPECT_EQ(executor.waiting(), 0u) << c.name;
    }
}

TEST(TaskExecutor, AnEmptiedPageIsForgottenAndComesBackWithItsNextTask) {
    TaskExecutor executor;
    executor.set_focus_page(4);
    executor.schedule(labelled("first 4"), page(4));
    executor.schedule(labelled("6"), page(6));
    ASSERT_EQ(take_all(executor).front(), "first 4");
    executor.schedule(labelled("2"), page(2));
    executor.schedule(labelled("second 4"), page(4));
    executor.schedule(labelled("5"), page(5));
    EXPECT_EQ(take_all(executor), (std::vector<std::string>{"second 4", "5", "2"}));
}

TEST(TaskExecutor, FocusReadsBackAsThePageAndStartsBeyondEveryPage) {
    TaskExecutor executor;
    EXPECT_EQ(executor.focus_page(), std::uint64_t{1} << 63);
    executor.set_focus_page(12);
    EXPECT_EQ(executor.focus_page(), 12u);
    EXPECT_EQ(page_key(0), INT64_MIN);
    EXPECT_EQ(page_of_key(page_key(12345)), 12345u);
}

TEST(TaskPoolOrder, ASingleWorkerRunsWaitingTasksInTheExecutorsOrder) {
    TaskPool pool("order", 1);
    pool.set_focus_page(10);
    test_support::WorkerGate gate;
    gate.occupy(pool);

    std::mutex mutex;
    std::vector<std::string> ran;
    auto record = [&](std::string label) {
        return [&, label] {
            std::lock_guard lock(mutex);
            ran.push_back(label);
        };
    };
    pool.spawn_when_idle(0, record("ahead of need")).detach();
    pool.spawn_for_page(7, record("p7")).detach();
    pool.spawn_for_page(13, record("p13")).detach();
    pool.spawn_for_page(10, record("p10")).detach();
    pool.spawn_with_priority(-256, record("load")).detach();
    pool.spawn_with_priority(32, record("upload")).detach();
    std::promise<void> last;
    pool.spawn_when_idle(-1, [&] { last.set_value(); }).detach();
    gate.open();
    last.get_future().wait();
    EXPECT_EQ(ran, (std::vector<std::string>{"upload", "load", "p10", "p13", "p7", "ahead of need"}));
}

TEST(TaskPoolOrder, ADetachedPageTaskThatThrowsIsLoggedAndItsWorkerGoesOn) {
    std::mutex mutex;
    std::vector<std::string> logged;
    base::set_panic_hook([&](const base::PanicInfo& info) {
        std::lock_guard lock(mutex);
        logged.emplace_back(info.message);
    });
    TaskPool pool("order", 1);
    pool.set_focus_page(3);
    std::promise<std::thread::id> worker_before, worker_after;
    pool.spawn([&] { worker_before.set_value(std::this_thread::get_id()); }).detach();
    const auto first = worker_before.get_future().get();
    pool.spawn_for_page(3, [] { throw std::runtime_error("page 3 is broken"); }).detach();
    pool.spawn_for_page(9, [&] { worker_after.set_value(std::this_thread::get_id()); }).detach();
    EXPECT_EQ(worker_after.get_future().get(), first);
    base::set_panic_hook(nullptr);
    EXPECT_EQ(logged, std::vector<std::string>{"task threw an exception: page 3 is broken"});
}

}  // namespace
}  // namespace qx::engine
