// One headless frame of the main window with the settings panel open and only its Keybindings
// section expanded (49 rows, the conflict table rebuilt), embedded fonts, at UI scale 1.
#include "../tests/ui/settings/settings_harness.hpp"
#include "ui/gui_config.hpp"

#include <benchmark/benchmark.h>

namespace {

void BM_KeybindingsSectionFrame(benchmark::State& state) {
    qx::core::testing::SettingsHarness ui(qx::core::ui::font_definitions(), qx::core::ui::PROPORTIONAL_FAMILY);
    ui.state().settings.open = true;
    ui.frames(2);
    ui.click(ui.layout().headers[1]);
    ui.frames(4);  // after these the atlas holds every glyph the section shows
    for (auto _ : state) {
        ui.frame();
    }
    state.counters["rows"] = static_cast<double>(ui.layout().rows.size());
}
BENCHMARK(BM_KeybindingsSectionFrame)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
