// Zoom and pan cost one frame: the main world's frame (input, the GUI frame, the mouse controller,
// the camera handler, the Document's update and post-update with its asset stores) over the whole
// of GeoTopo-komprimiert.pdf, loaded by the real load job. Each iteration times a frame whose
// wheel notch scrolls the view (alternately up and down) beside a frame without input; the
// counters give both times and their ratio.

#include "../tests/document/post_update_fixture.hpp"
#include "../tests/input/corpus_load.hpp"
#include "app/window_resources.hpp"
#include "input/camera_handler.hpp"
#include "input/camera_plugin.hpp"
#include "input/mouse_plugin.hpp"
#include "qx_gui/gui_plugin.hpp"
#include "qx_shell/input/input_plugin.hpp"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>

namespace {

using namespace qx;
using namespace qx::core;

// The pools are a member, so they exist before the constructor's body adds plugins and loads the
// document, and they are destroyed before the app in the base.
struct ViewBench : document::testing::PostUpdateApp {
    engine::TaskPools pools{testing::async_workers(3)};

    // The order matters: GUI, actions and plugins first, then the loaded document takes the place
    // of the fixture's, and only then do frames run. After the last of them the view is ready to
    // be timed.
    ViewBench() {
        app.insert_resource(app::vitrel_schedule_order());
        app.add_plugins(shell::InputPlugin{});
        app.init_resource<ui::GuiInputMask>();
        app.init_resource<app::PrimaryWindowReady>();
        app.init_resource<app::UpdateModeManager>();
        gui::Gui gui;
        gui.context = std::make_unique<gui::GuiContext>(gui::FontSet{}, std::string{}, 14.0F);
        app.insert_main_thread_resource(std::move(gui));
        app.world().insert(camera, ui::VitrelCameraEffects{});
        input::init_actions<input::ToggleDarkMode, input::MoveCamera, input::ScreenMoveCamera, input::RotateCamera,
                            input::ScreenRotateCamera, input::SetCameraRotation, input::ZoomCamera, input::ScreenZoomCamera,
                            input::SetCameraZoom, input::CenterHorizontally, input::CenterVertically, input::FitLinkTarget,
                            input::FitPage, input::FillPage, input::FitRect, document::SavePageLocationInHistory>(app);
        app.add_plugins(input::MousePlugin{});
        app.add_systems(app::HandleActions{}, input::actions_handler);

        // Without the document there is nothing to measure, so a failed load prints its error and
        // ends the whole process.
        auto loaded = testing::load_corpus_page("GeoTopo-komprimiert.pdf", 0, true);
        if (!loaded) {
            std::fprintf(stderr, "%s\n", loaded.error().c_str());
            std::exit(1);
        }
        // The loaded document takes over the material handles of the fixture's document. They must
        // be copied before the insertion below replaces that resource, and this reference must not
        // be used afterwards.
        document::Document& made = doc();
        loaded->solid_material = made.solid_material;
        loaded->line_material = made.line_material;
        loaded->outline_material = made.outline_material;
        loaded->transparent_solid_material = made.transparent_solid_material;
        loaded->transparent_line_material = made.transparent_line_material;
        loaded->highlights.selection_material = made.highlights.selection_material;
        loaded->highlights.match_material = made.highlights.match_material;
        loaded->highlights.active_match_material = made.highlights.active_match_material;
        app.world().insert_resource(std::move(*loaded));
        // The fit and the cursor position are sent before the warm-up frames, so their work falls
        // outside the measurement. The cursor at (400, 300) lies within the 500 × 360 GUI frame.
        app.world().resource_mut<utils::Action<input::FitPage>>().send({});
        app.world().resource_mut<engine::Events<shell::CursorMoved>>().send({window, 400.0F, 300.0F});
        for (int i = 0; i < 3; ++i) full_frame();
    }

    gui::GuiContext& gui() { return *app.world().resource_mut<gui::Gui>().context; }
    // The GUI frame has to be open while the app updates, since systems may draw into it. The time
    // step is a constant 1/60 s, so the simulated time does not depend on how fast the machine
    // runs.
    void full_frame() {
        gui().begin_frame(500.0F, 360.0F, 1.0F / 60.0F);
        app.update();
        gui().end_frame();
    }
};

// Each iteration runs a pair of frames, so slow drifts of the machine touch both sums alike. The
// library's own time covers the pair; the separate times are in the counters.
void view_changing_against_unchanged_frame(benchmark::State& state) {
    ViewBench bench;
    using Clock = std::chrono::steady_clock;
    Clock::duration changing{};
    Clock::duration unchanged{};
    float direction = 1.0F;
    for (auto _ : state) {
        // Sent before the first clock reading, so queueing the event is not part of the frame's
        // time.
        bench.app.world().resource_mut<engine::Events<shell::MouseWheel>>().send(
            {shell::MouseScrollUnit::Line, 0.0F, direction, bench.window});
        // The notches go +1, -1, +1, so their sum is 0 or 1 and the view does not wander off
        // through the document.
        direction = -direction;
        const auto t0 = Clock::now();
        bench.full_frame();
        const auto t1 = Clock::now();
        // No wheel event is sent for this frame, which makes it the baseline for the one just
        // before.
        bench.full_frame();
        const auto t2 = Clock::now();
        changing += t1 - t0;
        unchanged += t2 - t1;
    }
    const auto n = static_cast<double>(state.iterations());
    const double changing_us = std::chrono::duration<double, std::micro>(changing).count() / n;
    const double unchanged_us = std::chrono::duration<double, std::micro>(unchanged).count() / n;
    state.counters["view_change_us"] = changing_us;
    state.counters["unchanged_us"] = unchanged_us;
    // With 900 µs against 300 µs the ratio is 3; a value near 1 means that a view change costs
    // about as much as a still frame.
    state.counters["ratio"] = changing_us / unchanged_us;
}
BENCHMARK(view_changing_against_unchanged_frame)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
