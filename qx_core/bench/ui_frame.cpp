// One frame of the main window system with every panel open, headless (the test harness's App:
// UiPlugin, one camera, a hand-made Document, the embedded font set), at UI scales 1 and 2.
#include "../tests/ui/ui_harness.hpp"
#include "ui/gui_config.hpp"

#include <benchmark/benchmark.h>

namespace {

void BM_UiFrameEveryPanelOpen(benchmark::State& state) {
    qx::core::testing::UiHarness ui(1, qx::core::ui::font_definitions(), qx::core::ui::PROPORTIONAL_FAMILY);
    ui.width = 2400.0F;
    ui.open_document(1000);
    ui.frame();
    ui.settings().ui_scaling = static_cast<qx::core::settings::UiScaling>(state.range(0));
    qx::core::ui::UiState& s = ui.state();
    s.render_stats_shown = s.settings.open = s.about_open = s.outline.open = s.layers.open = true;
    s.annotations_open = s.find_open = s.screenshot.open = true;
    for (int i = 0; i < 4; ++i) ui.frame();  // the atlas holds the titles' sizes and glyphs
    for (auto _ : state) {
        ui.frame();
    }
}
BENCHMARK(BM_UiFrameEveryPanelOpen)->Arg(0)->Arg(4)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
