// Uploads on a pool of two workers: a parked upload frees its worker for page tasks, a dropped one
// never writes again, and one that ends without a result is logged once.

#include "gpu_assets/asset_uploads.hpp"
#include "gpu_assets/buffer_utils.hpp"
#include "qx_engine/task_pool.hpp"
#include "test_support.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <future>
#include <mutex>
#include <vector>

namespace qx::core::gpu_assets {
namespace {

struct Page {};  // an asset kind of the test

// Counts wake-ups and lets the test wait for a number of them (parks and upload ends).
struct Wakes {
    std::mutex mutex;
    std::condition_variable changed;
    int count = 0;
    void wake() {
        std::lock_guard lock(mutex);
        ++count;
        changed.notify_all();
    }
    void wait_for_count(int n) {
        std::unique_lock lock(mutex);
        // A guard against a hang, far above any real wait.
        ASSERT_TRUE(changed.wait_for(lock, std::chrono::minutes(1), [&] { return count >= n; })) << count << " of " << n;
    }
};

struct CountingQueue {
    std::shared_ptr<std::atomic<int>> writes = std::make_shared<std::atomic<int>>(0);
    void write_buffer(const gpu::Buffer&, std::uint64_t, std::span<const std::byte>) const { ++*writes; }
};

// Writes its bytes through the limiter; reports its own release.
struct BytesUpload {
    using Result = int;
    std::vector<std::uint8_t> bytes;
    CountingQueue queue;
    std::shared_ptr<std::atomic<int>> released;
    BufferWrite write{};
    bool panics = false;

    BytesUpload(std::size_t size, CountingQueue q, std::shared_ptr<std::atomic<int>> r)
        : bytes(size), queue(std::move(q)), released(std::move(r)) {}
    BytesUpload(BytesUpload&& other) noexcept = default;
    ~BytesUpload() {
        if (!released) return;
        ++*released;
        released->notify_all();
    }
    std::optional<int> run(const VitrelGpuUploadRateLimiter& limiter, const std::weak_ptr<ResumableUpload>& self) {
        if (panics) QX_PANIC("the test upload fails");
        if (write.data.empty()) write.data = std::as_bytes(std::span(bytes));
        if (!write_buffer_rate_limited(write, {}, queue, limiter, self)) return std::nullopt;
        return static_cast<int>(bytes.size());
    }
};

class TwoWorkers : public ::testing::Test {
protected:
    static engine::TaskPoolOptions two_async_workers() {
        engine::TaskPoolOptions options;
        options.min_total_threads = 4;
        options.max_total_threads = 4;
        options.io = {1, 1, 0.25f};
        options.async_compute = {2, 2, 0.5f};
        options.compute = {1, 1, 1.0f};
        return options;
    }
    engine::TaskPools pools{two_async_workers(), 4};
    Wakes wakes;
    VitrelGpuUploadRateLimiter limiter{[this] { wakes.wake(); }};
    CountingQueue queue;
    std::shared_ptr<std::atomic<int>> released = std::make_shared<std::atomic<int>>(0);
    PendingUploads<Page, int> pending;

    void SetUp() override { ASSERT_EQ(engine::AsyncComputeTaskPool::get().thread_num(), 2u); }
    void TearDown() override {
        pending = {};
        engine::AsyncComputeTaskPool::get().shutdown();
    }
    static engine::AssetId<Page> id(std::uint32_t i) { return {i, 0}; }
};

TEST_F(TwoWorkers, ParkedUploadsLeaveTheWorkersToPageTasksUntilTheNextReset) {
    ASSERT_EQ(limiter.acquire(UPLOAD_FRAME_BUDGET, UPLOAD_FRAME_BUDGET, {}), UPLOAD_FRAME_BUDGET);
    for (std::uint32_t i = 0; i < 10; ++i) pending.start(id(i), BytesUpload(64, queue, released), limiter);
    wakes.wait_for_count(10);
    EXPECT_EQ(limiter.parked_count(), 10u);

    std::promise<void> page_done;
    engine::AsyncComputeTaskPool::get().spawn_for_page(3, [&] { page_done.set_value(); }).detach();
    auto done = page_done.get_future();
    ASSERT_EQ(done.wait_for(std::chrono::minutes(1)), std::future_status::ready);  // a hang guard
    EXPECT_EQ(*queue.writes, 0);
    EXPECT_EQ(limiter.parked_count(), 10u);

    limiter.reset();
    wakes.wait_for_count(20);  // each upload wakes the loop when it ends
    std::vector<int> results;
    pending.collect("page", [&](engine::AssetId<Page>, int bytes) { results.push_back(bytes); });
    EXPECT_EQ(results, std::vector<int>(10, 64));
    EXPECT_EQ(*queue.writes, 10);
    EXPECT_EQ(pending.size(), 0u);
    // Collected uploads are released with their entries (each once its worker has let go).
    for (int r = *released; r < 10; r = *released) released->wait(r);
    EXPECT_EQ(*released, 10);
}

TEST_F(TwoWorkers, AnUploadDroppedWhileParkedIsReleasedAndNeverWritesAgain) {
    ASSERT_TRUE(limiter.acquire(UPLOAD_FRAME_BUDGET - 4, UPLOAD_FRAME_BUDGET - 4, {}));
    pending.start(id(1), BytesUpload(8, queue, released), limiter);
    wakes.wait_for_count(1);  // 4 bytes written, then parked
    EXPECT_EQ(*queue.writes, 1);
    EXPECT_EQ(*released, 0);

    pending.cancel(id(1));
    released->wait(0);  // released once the parking worker has let go, with what it made
    limiter.reset();
    EXPECT_EQ(limiter.parked_count(), 0u);
    // A task behind any requeued upload: with nothing requeued both workers are idle for it.
    engine::AsyncComputeTaskPool::get().spawn_with_priority(UPLOAD_TASK_PRIORITY, [] {}).wait();
    EXPECT_EQ(*queue.writes, 1);
    EXPECT_EQ(wakes.count, 1);
}

TEST_F(TwoWorkers, AnUploadEndingWithoutAResultIsLoggedOnceWithItsKindAndId) {
    const testing::LogCapture log({UPLOAD_LOG_TARGET});
    base::set_panic_hook([](const base::PanicInfo&) {});
    BytesUpload failing(8, queue, released);
    failing.panics = true;
    pending.start(id(7), std::move(failing), limiter);
    wakes.wait_for_count(1);
    base::set_panic_hook(nullptr);
    for (int frame = 0; frame < 2; ++frame) {
        pending.collect("storage buffer", [](engine::AssetId<Page>, int) { ADD_FAILURE() << "no result expected"; });
    }
    EXPECT_EQ(pending.size(), 0u);
    EXPECT_EQ(log.lines(),
              std::vector<std::string>{
                  "ERROR the upload of storage buffer asset 7v0 ended without a result; it is not retried"});
}

}  // namespace
}  // namespace qx::core::gpu_assets
