// One headless frame of a 100,000-row virtual list, each frame scrolling to a far row: partly
// measured (a budget of 0 measures the 16 free rows in the background; the default 2 ms budget
// shows a frame while measuring goes on) and with every row measured.
#include "utils/virtual_list.hpp"

#include "qx_gui/headless_gui.hpp"

#include <benchmark/benchmark.h>
#include <imgui.h>

#include <chrono>
#include <cstdint>

namespace {

using qx::core::utils::ScrollAlign;
using qx::core::utils::VirtualList;
using qx::core::utils::virtual_list_show;

constexpr std::uint64_t ROWS = 100'000;

// Two lines of text each, the way an annotation row shows its page and its text.
void draw_row(std::uint64_t row) {
    ImGui::Text("Page %llu", static_cast<unsigned long long>(row / 7 + 1));
    if (row % 3 != 0) {
        ImGui::TextWrapped("Annotation %llu: a comment that may wrap", static_cast<unsigned long long>(row));
    }
}

bool list_frame(qx::gui::HeadlessGui& gui, VirtualList& list) {
    bool more = false;
    gui.frame([&] {
        ImGui::SetNextWindowPos(ImVec2(0, 0));
        ImGui::SetNextWindowSize(ImVec2(320, 800));
        ImGui::Begin("Annotations", nullptr, ImGuiWindowFlags_NoDecoration);
        more = virtual_list_show(list, "rows", ImVec2(0, 0), ROWS, draw_row);
        ImGui::End();
    });
    return more;
}

void partial_mode_frame(benchmark::State& state) {
    qx::gui::HeadlessGui gui({}, {}, 14.0F, 1280.0F, 800.0F);
    VirtualList list;
    list.measure_budget = std::chrono::microseconds(state.range(0));
    std::uint64_t row = 0;
    for (auto _ : state) {
        // A jump to a far row each frame keeps the list partly measured.
        row = (row + 40'009) % ROWS;
        list.request_scroll(row, ScrollAlign::Center);
        benchmark::DoNotOptimize(list_frame(gui, list));
    }
}
BENCHMARK(partial_mode_frame)->ArgName("budget_us")->Arg(0)->Arg(2000)->Unit(benchmark::kMicrosecond);

void exact_mode_frame(benchmark::State& state) {
    qx::gui::HeadlessGui gui({}, {}, 14.0F, 1280.0F, 800.0F);
    VirtualList list;
    list.measure_budget = std::chrono::hours(1);
    list_frame(gui, list);  // measures every row
    if (!list.is_exact(ROWS)) {
        state.SkipWithError("the list did not measure every row");
        return;
    }
    std::uint64_t row = 0;
    for (auto _ : state) {
        row = (row + 40'009) % ROWS;
        list.request_scroll(row, ScrollAlign::Center);
        benchmark::DoNotOptimize(list_frame(gui, list));
    }
}
BENCHMARK(exact_mode_frame)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
