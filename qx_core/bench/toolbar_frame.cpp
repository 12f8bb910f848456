// One headless frame of the main window with the toolbar over a Document of 1,000 pages, and the
// same frame with the toolbar hidden: the difference is the toolbar's cost (the test harness's
// App, the embedded font set).
#include "../tests/ui/toolbar/toolbar_harness.hpp"
#include "ui/gui_config.hpp"

#include <benchmark/benchmark.h>

namespace {

namespace ui_ns = qx::core::ui;

void frames(benchmark::State& state, bool toolbar) {
    qx::core::testing::ToolbarHarness h(ui_ns::font_definitions(), ui_ns::PROPORTIONAL_FAMILY);
    h.open(1'000, 499);
    h.frame();
    h.state().toolbar_shown = toolbar;
    for (int i = 0; i < 4; ++i) h.frame();  // the atlas holds every glyph drawn
    if (toolbar && h.rect(ui_ns::ToolbarControl::RotateRight).GetArea() <= 0.0F) {
        state.SkipWithError("the toolbar is not drawn");
    }
    for (auto _ : state) h.frame();
}

void BM_MainWindowFrameWithToolbar(benchmark::State& state) { frames(state, true); }
void BM_MainWindowFrameWithoutToolbar(benchmark::State& state) { frames(state, false); }
BENCHMARK(BM_MainWindowFrameWithToolbar)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_MainWindowFrameWithoutToolbar)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
