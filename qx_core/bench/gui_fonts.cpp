// The embedded font set: building it, a GUI context's first atlas over it (start-up), and the
// atlas rebuild after text in 20 scripts at 8 sizes.
#include "qx_gui/gui_context.hpp"
#include "ui/gui_config.hpp"

#include <benchmark/benchmark.h>

#include <array>
#include <string_view>
#include <vector>

namespace {

using qx::core::ui::font_definitions;
using qx::core::ui::PROPORTIONAL_FAMILY;

void BM_FontDefinitions(benchmark::State& state) {
    for (auto _ : state) benchmark::DoNotOptimize(font_definitions());
}
BENCHMARK(BM_FontDefinitions)->Unit(benchmark::kMicrosecond);

// The definitions are built afresh in each iteration, and the context is also destroyed within it,
// so the time covers both besides the first font request.
void BM_GuiContextStartUp(benchmark::State& state) {
    for (auto _ : state) {
        qx::gui::GuiContext context(font_definitions(), PROPORTIONAL_FAMILY, 14.0F);
        benchmark::DoNotOptimize(context.font(PROPORTIONAL_FAMILY, 14.0F));
    }
}
BENCHMARK(BM_GuiContextStartUp)->Unit(benchmark::kMillisecond);

// A line of each of 20 scripts.
const std::array<std::u32string_view, 20> SCRIPTS{
    U"The quick brown fox", U"Съешь же ещё этих", U"Τάχιστη αλώπηξ", U"שלום עולם טוב",
    U"مرحبا بالعالم الجميل", U"नमस्ते दुनिया", U"হ্যালো বিশ্ব", U"வணக்கம் உலகம்",
    U"สวัสดีชาวโลก", U"ສະບາຍດີໂລກ", U"ሰላም ልዑል ዓለም", U"გამარჯობა მსოფლიო",
    U"Բարեւ աշխարհ", U"日本語の文章です", U"中文文本示例", U"한국어 문장입니다",
    U"ᎣᏏᏲ ᎡᎶᎯ", U"ꦲꦭꦺꦴ ꦢꦸꦤꦶꦪ", U"ᠮᠣᠩᠭᠣᠯ ᠪᠢᠴᠢᠭ", U"😀 ★ ⏵ ∀",
};
constexpr std::array<float, 8> SIZES{8, 10, 12, 14, 16, 20, 28, 40};

// Each iteration needs a new context, because a rebuilt atlas already holds the requested glyphs
// and a second rebuild would have little left to do.
void BM_AtlasRebuildTwentyScriptsEightSizes(benchmark::State& state) {
    for (auto _ : state) {
        state.PauseTiming();
        qx::gui::GuiContext context(font_definitions(), PROPORTIONAL_FAMILY, 14.0F);
        for (float size : SIZES) context.font(PROPORTIONAL_FAMILY, size);
        // Settles the base atlas untimed, so the timed rebuild below is the one caused by the
        // script lines.
        context.fonts().rebuild_if_needed();  // every size with Latin-1
        for (float size : SIZES) {
            ImFont* font = context.font(PROPORTIONAL_FAMILY, size);
            for (std::u32string_view line : SCRIPTS) {
                // Queues the line's characters for this size, 8 × 20 = 160 requests in all; the
                // rebuild after the timer resumes takes them up together.
                context.fonts().request(*font, std::span(line.data(), line.size()));
            }
        }
        state.ResumeTiming();
        benchmark::DoNotOptimize(context.fonts().rebuild_if_needed());
    }
}
// The count is fixed because the library would choose it from the timed part alone and ignore the
// untimed setup.
BENCHMARK(BM_AtlasRebuildTwentyScriptsEightSizes)->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace

BENCHMARK_MAIN();
