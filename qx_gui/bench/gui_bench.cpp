// GUI costs: one frame of a panel with 1,000 label rows (a virtualised list draws only the rows
// in view) and the rebuild of the font atlas after 500 new CJK glyphs.
#include "qx_gui/headless_gui.hpp"

#include <benchmark/benchmark.h>
#include <fmt/format.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <vector>

namespace {

using qx::gui::debian_test_fonts;
using qx::gui::FontSet;
using qx::gui::GrowingFontAtlas;
using qx::gui::HeadlessGui;

FontSet fonts_or_die() {
    auto fonts = debian_test_fonts();
    if (!fonts) {
        std::fprintf(stderr, "%s\n", fonts.error().c_str());
        std::abort();
    }
    return std::move(*fonts);
}

void gui_frame_with_1000_label_rows(benchmark::State& state) {
    HeadlessGui gui(fonts_or_die(), "proportional", 14.0F, 1280.0F, 800.0F);
    std::vector<std::string> rows;
    for (int i = 0; i < 1000; ++i) {
        rows.push_back(fmt::format("Page {} \u2014 Chapter {}: Lorem ipsum dolor sit amet", i + 1, i / 10));
    }
    auto draw = [&] {
        ImGui::SetNextWindowPos(ImVec2(0, 0));
        ImGui::SetNextWindowSize(ImVec2(400, 800));
        ImGui::Begin("Outline");
        ImGuiListClipper clipper;
        clipper.Begin(static_cast<int>(rows.size()));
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

// Times the rebuild that adds 500 CJK ideographs (a fresh run of them each time) to a font of
// the "proportional" family at 14 px; building the atlas before that is not timed.
void time_rebuilds_after_500_new_cjk_glyphs(benchmark::State& state, const FontSet& fonts) {
    char32_t next = 0x4E00;
    for (auto _ : state) {
        state.PauseTiming();
        GrowingFontAtlas atlas(fonts);
        atlas.font("proportional", 14.0F);
        atlas.rebuild_if_needed();
        ImFont* font = atlas.font("proportional", 14.0F);
        std::vector<char32_t> glyphs;
        for (int i = 0; i < 500; ++i) {
            glyphs.push_back(next++);
        }
        if (next > 0x9F00) {
            next = 0x4E00;
        }
        atlas.request(*font, glyphs);
        state.ResumeTiming();
        atlas.rebuild_if_needed();
    }
}

void atlas_rebuild_after_500_new_cjk_glyphs(benchmark::State& state) {
    time_rebuilds_after_500_new_cjk_glyphs(state, fonts_or_die());
}
BENCHMARK(atlas_rebuild_after_500_new_cjk_glyphs)->Unit(benchmark::kMillisecond);

// The same rebuild when the family falls back through every Noto Sans face Debian ships (about
// 150, as many as the program's own font set): each face is opened for every font size built.
void atlas_rebuild_with_every_noto_face(benchmark::State& state) {
    FontSet fonts = fonts_or_die();
    std::vector<std::filesystem::path> paths;
    for (const auto& entry : std::filesystem::directory_iterator("/usr/share/fonts/truetype/noto")) {
        const std::string name = entry.path().filename().string();
        if (name.starts_with("NotoSans") && name.ends_with("-Regular.ttf")) {
            paths.push_back(entry.path());
        }
    }
    std::sort(paths.begin(), paths.end());
    for (const auto& path : paths) {
        auto face = qx::gui::read_font_face(path.stem().string(), path);
        if (face) {
            fonts.families[0].faces.push_back(face->name);
            fonts.faces.push_back(std::move(*face));
        }
    }
    state.counters["faces"] = static_cast<double>(fonts.families[0].faces.size());
    time_rebuilds_after_500_new_cjk_glyphs(state, fonts);
}
BENCHMARK(atlas_rebuild_with_every_noto_face)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
