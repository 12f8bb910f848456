// Microseconds per glyph field (shape preparation, generation, byte conversion) at G = 32 and
// G = 64, over the glyph set of the quality test: printable ASCII and accented letters of DejaVu
// Sans and Serif, CJK of Noto Sans CJK. Walking the outline is not timed.

#include "../tests/msdf/font_outlines.hpp"
#include "qx_msdf/msdf.hpp"

#include <benchmark/benchmark.h>

#include <vector>

namespace {

using namespace qx::msdf;

const std::vector<Shape>& glyph_shapes() {
    static const std::vector<Shape> shapes = [] {
        std::vector<Shape> out;
        for (const testing::GlyphSet& set : testing::reference_glyph_sets()) {
            testing::FontFace font(set.path);
            if (font.face == nullptr) continue;
            for (char32_t character : set.characters) {
                ShapeBuilder builder;
                if (testing::walk_glyph(font.face, character, builder)) {
                    out.push_back(std::move(builder.shape));
                }
            }
        }
        return out;
    }();
    return shapes;
}

void glyph_fields(benchmark::State& state) {
    const std::vector<Shape>& shapes = glyph_shapes();
    if (shapes.empty()) {
        state.SkipWithError("no glyphs: fonts missing");
        return;
    }
    auto glyph_size = std::uint32_t(state.range(0));
    for (auto _ : state) {
        for (const Shape& shape : shapes) {
            benchmark::DoNotOptimize(build_glyph_msdf(shape, glyph_size));
        }
    }
    state.counters["glyphs"] = double(shapes.size());
    state.counters["us_per_glyph"] = benchmark::Counter(
        double(shapes.size()) * 1e-6, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

BENCHMARK(glyph_fields)->Arg(32)->Arg(64)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
