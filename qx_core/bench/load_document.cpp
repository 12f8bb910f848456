// The whole-document load through the program's load path (open, then the load job with the
// capture device and the page pipeline until the last job of the load has ended: every page
// captured, tessellated and post-processed) beside the library's own raster of the same file,
// in one run: `mutool draw -r 96 -o /dev/null FILE` in one process and the same split over every
// core (../shared/tools/raster-all-cores.sh).
//
//   qx_core_load_document [--benchmark_repetitions=5]   (QX_LOAD_BENCH_FILE overrides the file)

#include "load_pipeline.hpp"
#include "loading/device_capture.hpp"
#include "loading/load_job.hpp"
#include "qx_engine/task_pool.hpp"
#include "qx_mupdf/document.hpp"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <string>
#include <thread>

namespace {

using namespace qx::core;

std::string document_file() { return bench::load_bench_file(); }

void load_path(benchmark::State& state) {
    qx::engine::TaskPools pools(bench::all_cores_async());
    const capture::JobSettings settings = bench::load_settings();
    std::size_t messages = 0;
    for (auto _ : state) {
        qx::engine::set_focus_page(0);
        auto document = qx::mupdf::open_document(document_file());
        if (!document) {
            state.SkipWithError("the document does not open");
            return;
        }
        auto receiver = bench::spawn_document_load(std::move(*document), settings);
        messages = 0;
        while (receiver.recv()) ++messages;
    }
    state.counters["messages"] = static_cast<double>(messages);
}
BENCHMARK(load_path)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

void run_command(benchmark::State& state, const std::string& command) {
    for (auto _ : state) {
        if (std::system(command.c_str()) != 0) {
            state.SkipWithError("the command failed");
            return;
        }
    }
}

void mutool_draw_one_process(benchmark::State& state) {
    run_command(state, "mutool draw -q -r 96 -o /dev/null '" + document_file() + "' 2>/dev/null");
}
BENCHMARK(mutool_draw_one_process)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

void mutool_draw_all_cores(benchmark::State& state) {
    run_command(state, "sh '" QX_SHARED_DIR "/tools/raster-all-cores.sh' '" + document_file() + "'");
}
BENCHMARK(mutool_draw_all_cores)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

}  // namespace

BENCHMARK_MAIN();
