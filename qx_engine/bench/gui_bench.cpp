// GUI costs: one frame of a panel with 1,000 label rows (a virtualised list draws only the rows
// in view) and the rebuild of the font atlas after 500 new CJK glyphs.
#include "gui/headless_gui.hpp"

#include <benchmark/benchmark.h>
#include <fmt/format.h>

#include <cstdio>
#include <vector>

namespace {

using qx::engine::gui::debian_test_fonts;
using qx::engine::gui::FontSet;
using qx::engine::gui::GrowingFontAtlas;
using qx::engine::gui::HeadlessGui;

FontSet fonts_or_die() {
    auto fonts = debian_test_fonts();
    if (!fonts) {
        std::fprintf(stderr, "%s\n", fonts.error().c_str());
        std::abort();
    }
    // Dereferencing the named result gives an lvalue, so without the move the font set would be
    // copied.
    return std::move(*fonts);
}

void gui_frame_with_1000_label_rows(benchmark::State& state) {
    HeadlessGui gui(fonts_or_die(), "proportional", 14.0F, 1280.0F, 800.0F);
    std::vector<std::string> rows;
    for (int i = 0; i < 1000; ++i) {
        rows.push_back(fmt::format("Page {} \u2014 Chapter {}: Lorem ipsum dolor sit amet", i + 1, i / 10));
    }
    auto draw = [&] {
        // Position and size are set before Begin, which applies them to the window it opens; the
        // fixed height keeps the number of visible rows the same in each frame.
        ImGui::SetNextWindowPos(ImVec2(0, 0));
        ImGui::SetNextWindowSize(ImVec2(400, 800));
        ImGui::Begin("Outline");
        ImGuiListClipper clipper;
        clipper.Begin(static_cast<int>(rows.size()));
        // Each step gives a half-open row range to submit; the clipper accounts for the height of
        // the skipped rows, so the scroll range still covers all 1,000.
        while (clipper.Step()) {
            for (int i = clipper.DisplayStart; i < clipper.DisplayEnd; ++i) {
                ImGui::TextUnformatted(rows[static_cast<std::size_t>(i)].c_str());
            }
        }
        ImGui::End();
    };
    for (int i = 0; i < 3; ++i) {
        gui.frame(draw);  // glyphs and window state settle
    }
    for (auto _ : state) {
        benchmark::DoNotOptimize(gui.frame(draw).TotalVtxCount);
    }
}
BENCHMARK(gui_frame_with_1000_label_rows)->Unit(benchmark::kMicrosecond);

void atlas_rebuild_after_500_new_cjk_glyphs(benchmark::State& state) {
    const FontSet fonts = fonts_or_die();
    char32_t next = 0x4E00;
    for (auto _ : state) {
        state.PauseTiming();
        // A fresh atlas in each iteration means that the glyphs of earlier iterations are not
        // already in it.
        GrowingFontAtlas atlas(fonts);
        atlas.font("proportional", 14.0F);
        // This first build happens while the timer is paused, so the timed call below measures
        // only the rebuild that follows the request.
        atlas.rebuild_if_needed();
        ImFont* font = atlas.font("proportional", 14.0F);
        std::vector<char32_t> glyphs;
        for (int i = 0; i < 500; ++i) {
            glyphs.push_back(next++);
        }
        // The check comes after a whole batch: 42 batches advance next by 21,000, past the 20,736
        // code points between the two bounds, and the 43rd starts at 0x4E00 again.
        if (next > 0x9F00) {
            next = 0x4E00;
        }
        atlas.request(*font, glyphs);
        state.ResumeTiming();
        atlas.rebuild_if_needed();
    }
}
BENCHMARK(atlas_rebuild_after_500_new_cjk_glyphs)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
