// One frame of the main window with the settings panel open and all its sections open, headless
// (the settings harness: UiPlugin, one camera, the embedded font set), at UI scales 1 and 2.
#include "../tests/ui/settings/settings_harness.hpp"
#include "ui/gui_config.hpp"

#include <benchmark/benchmark.h>

namespace {

void BM_SettingsPanelFrame(benchmark::State& state) {
    qx::core::testing::SettingsHarness ui(qx::core::ui::font_definitions(), qx::core::ui::PROPORTIONAL_FAMILY);
    ui.open_panel();  // at scale 1, where every section header is on the display
    ui.settings().ui_scaling = static_cast<qx::core::settings::UiScaling>(state.range(0));
    ui.frames(4);  // after these the atlas holds every size and glyph
    for (auto _ : state) {
        ui.frame();
    }
    state.counters["rows"] = static_cast<double>(ui.layout().rows.size());
}
BENCHMARK(BM_SettingsPanelFrame)->Arg(0)->Arg(4)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
