// Upload throughput: 1 MiB queue buffer writes from several worker threads (staging, recording and
// the submissions that retire them) against a plain memcpy of the same data on as many threads.
// The ratio of the two bytes-per-second figures is the cost of the upload path.

#include "qx_gpu/device.hpp"
#include "qx_gpu/instance.hpp"

#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

namespace {

constexpr size_t CHUNK = 1 << 20;
constexpr size_t SLOTS = 16;  // per thread, so that the destination is not one cached megabyte

struct Gpu {
    qx::gpu::Instance instance;
    qx::gpu::Device device;
    qx::gpu::Queue queue;
    qx::gpu::Buffer target;
};

Gpu& gpu() {
    static Gpu state = [] {
        Gpu g;
        g.instance = qx::gpu::Instance::create().value();
        auto adapter = qx::gpu::choose_adapter(g.instance, {}, qx::gpu::PowerPreference::HighPerformance);
        g.device = adapter.value().request_device("bench").value();
        g.queue = g.device.queue();
        g.target = g.device.create_buffer(
            {"target", CHUNK * SLOTS * 16, qx::gpu::BufferUsage::Storage | qx::gpu::BufferUsage::CopyDst});
        return g;
    }();
    return state;
}

void BM_QueueWriteBuffer(benchmark::State& state) {
    Gpu& g = gpu();
    std::vector<std::byte> data(CHUNK, std::byte{0x5A});
    const size_t base = static_cast<size_t>(state.thread_index()) * SLOTS;
    size_t writes = 0;
    for (auto _ : state) {
        g.queue.write_buffer(g.target, (base + writes % SLOTS) * CHUNK, data);
        if (++writes % 8 == 0) {
            g.queue.submit({});
            g.device.poll();
        }
    }
    g.queue.submit({});
    g.device.poll(qx::gpu::Device::PollMode::Wait);
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * CHUNK));
}
BENCHMARK(BM_QueueWriteBuffer)->Threads(4)->UseRealTime();

void BM_Memcpy(benchmark::State& state) {
    std::vector<std::byte> data(CHUNK, std::byte{0x5A});
    std::vector<std::byte> destination(CHUNK * SLOTS);
    size_t writes = 0;
    for (auto _ : state) {
        std::memcpy(destination.data() + (writes++ % SLOTS) * CHUNK, data.data(), CHUNK);
        benchmark::DoNotOptimize(destination.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * CHUNK));
}
BENCHMARK(BM_Memcpy)->Threads(4)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
