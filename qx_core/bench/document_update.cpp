// document_update draining 100,000 small loader messages in one frame (page bounds, annotation
// flags and empty solid meshes of pages other than the current one).

#include "app/window_resources.hpp"
#include "document/document_update.hpp"
#include "qx_engine/app.hpp"
#include "qx_engine/core_plugins.hpp"
#include "qx_engine/schedule.hpp"

#include <benchmark/benchmark.h>

namespace {

using namespace qx::core;
using document::LoaderMessage;

constexpr std::uint64_t MESSAGES = 100'000;
constexpr std::uint64_t PAGES = 1'000;

// An empty type that serves only to give the schedule its label.
struct BenchLabel {};

void drain_small_messages(benchmark::State& state) {
    // The app and its other resources serve all iterations; only the Document is made anew for
    // each.
    qx::engine::App app;
    app.insert_resource(utils::Action<input::FitRect>{});
    app.insert_resource(app::UpdateModeManager{});
    app.insert_resource(settings::AppSettings{});
    app.insert_resource(app::PrimaryWindowReady{});
    qx::engine::Schedule schedule(qx::engine::label_of<BenchLabel>());
    schedule.add_systems(document::document_update);
    for (auto _ : state) {
        // Filling the channel is kept out of the measured time, which covers the schedule's run.
        state.PauseTiming();
        auto [sender, receiver] = qx::engine::make_channel<LoaderMessage>();
        app.insert_resource(document::Document(std::move(receiver), loading::AbortCookie::create().value(),
                                                settings::AppSettings{}));
        // Sent first, so the page count arrives ahead of the messages that name pages. It is also
        // why the loop starts at 1: with it, the total is exactly MESSAGES.
        sender.send(document::loader::DocumentInfo{capture::make_page_progress(PAGES), PAGES});
        for (std::uint64_t i = 1; i < MESSAGES; ++i) {
            // Cycles through pages 1 to 999 and never gives 0: i = 998 gives 999, and i = 999
            // gives 1 again.
            const std::uint64_t page = 1 + i % (PAGES - 1);
            // Three kinds in turn, so the drain keeps switching between message types instead of
            // handling long runs of one.
            switch (i % 3) {
                case 0: sender.send(document::loader::PageBounds{{0.0F, 0.0F, 1.0F, 1.0F}, page}); break;
                case 1: sender.send(document::loader::Annotation{document::annotation_ref(i)}); break;
                default: sender.send(document::loader::SolidMesh{{}, page}); break;
            }
        }
        state.ResumeTiming();
        schedule.run(app.world());
        state.PauseTiming();
        // Removed while the timer is paused, so destroying the filled Document is not measured.
        app.world().remove_resource<document::Document>();
        state.ResumeTiming();
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * MESSAGES));
}
BENCHMARK(drain_small_messages)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
