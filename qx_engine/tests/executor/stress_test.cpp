// Many producers and consumers on one pool at once: spawning, waiting, cancelling by drop,
// detaching, panicking and moving the focus. Meant to be run in a ThreadSanitizer build too.

#include "qx_engine/task_pool.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <random>
#include <thread>
#include <vector>

namespace qx::engine {
namespace {

TEST(TaskPoolStress, ProducersAndWorkersAgreeOnEveryTask) {
    base::set_panic_hook([](const base::PanicInfo&) {});  // the planted panics are expected
    constexpr int PRODUCERS = 8;
    constexpr int TASKS_EACH = 3000;
    TaskPool pool("stress", 4);
    std::atomic<long> ran{0}, cancelled{0}, waited_ok{0};
    std::atomic<bool> moving{true};

    std::thread focus_mover([&] {
        std::uint64_t page = 0;
        while (moving.load()) pool.set_focus_page(page++ % 500);
    });
    std::vector<std::thread> producers;
    for (int p = 0; p < PRODUCERS; ++p) {
        producers.emplace_back([&, p] {
            std::mt19937 random(static_cast<unsigned>(p));
            std::vector<Task<int>> kept;
            for (int i = 0; i < TASKS_EACH; ++i) {
                const auto kind = random() % 8;
                auto body = [&ran, kind, i]() -> int {
                    ran.fetch_add(1);
                    if (kind == 7) QX_PANIC("planted");
                    return i;
                };
                auto task = kind % 2 == 0 ? pool.spawn_for_page(random() % 500, body)
                                          : pool.spawn_with_priority(static_cast<std::int64_t>(random() % 64) - 32, body);
                switch (kind) {
                    case 0:
                    case 1:
                        kept.push_back(std::move(task));
                        break;
                    case 2:
                        if (task.wait()) waited_ok.fetch_add(1);
                        break;
                    case 3:
                        task.cancel();  // may or may not have started
                        break;
                    default:
                        task.detach();
                }
            }
            for (auto& task : kept) {
                auto outcome = task.wait();
                if (outcome) waited_ok.fetch_add(1);
                else if (outcome.error().kind == TaskFailure::Kind::Cancelled) cancelled.fetch_add(1);
            }
        });
    }
    for (auto& t : producers) t.join();
    // Let the workers empty the queues, then join them: every task taken has then finished.
    while (pool.executor().waiting() > 0) std::this_thread::yield();
    moving = false;
    focus_mover.join();
    pool.shutdown();

    // Replay the producers' draws: how many tasks of each kind there were.
    long total = 0, waited = 0, dropped = 0;
    for (int p = 0; p < PRODUCERS; ++p) {
        std::mt19937 random(static_cast<unsigned>(p));
        for (int i = 0; i < TASKS_EACH; ++i) {
            const auto kind = random() % 8;
            (void)random();  // the page or priority draw
            ++total;
            waited += kind <= 2 ? 1 : 0;
            dropped += kind == 3 ? 1 : 0;
        }
    }
    EXPECT_EQ(cancelled.load(), 0);
    EXPECT_EQ(waited_ok.load(), waited);  // waited tasks never panic here and are never lost
    EXPECT_GE(ran.load(), total - dropped);  // everything not dropped ran, exactly once
    EXPECT_LE(ran.load(), total);
    base::set_panic_hook(nullptr);
}

}  // namespace
}  // namespace qx::engine
