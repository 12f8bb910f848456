// libFuzzer target: arbitrary paths, stroke settings, dash patterns and tolerances through the
// path sampler, the stroker and the solid flush. Whatever the input, stroking must end, stay
// within memory and leave no sanitizer report; panics are contained by the flush's guard.
//
// Input: tolerance, line width, miter limit, dash phase (f32 each), cap, join, dash count (bytes),
// the dash entries (f32), a matrix (6 x f32), then path segments: an op byte and its f32 values.
#include "fuzz_reader.hpp"
#include "qx_base/panic.hpp"
#include "qx_tess/solid_flush.hpp"
#include "qx_tess/stroke_path.hpp"

#include <spdlog/spdlog.h>

#include <cstdint>
#include <cstring>
#include <vector>

using namespace qx::tess;
using qx::tess::fuzz::Reader;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const bool quiet = [] {
        qx::base::set_panic_hook([](const qx::base::PanicInfo&) {});
        spdlog::set_level(spdlog::level::off);  // warnings of hostile settings
        return true;
    }();
    (void)quiet;
    Reader in{data, size};
    Arena arena = Arena::with_chunk(4096);
    ClipState state(arena);
    state.tolerance = in.f32();
    StrokeOptions options;
    options.line_width = in.f32();
    options.miter_limit = in.f32();
    options.dash_phase = in.f32();
    options.start_cap = in.byte() % 6;
    options.line_join = in.byte() % 6;
    std::vector<float> dashes(in.byte() % 40);
    for (float& d : dashes) d = in.f32();
    options.dash_count = int(dashes.size());
    options.dashes = dashes.data();
    const Matrix ctm{in.f32(), in.f32(), in.f32(), in.f32(), in.f32(), in.f32()};
    qx::base::PanicCatchScope scope;
    try {
        PathSampler sampler(state, ctm, false);
        bool moved = false;
        for (int segments = 0; in.more() && segments < 64; ++segments) {
            const std::uint8_t op = in.byte() % 5;
            float v[6];  // read in order: argument evaluation order is unspecified
            for (float& value : v) value = in.f32();
            if (!moved || op == 0) {
                sampler.moveto(v[0], v[1]);
                moved = true;
            } else if (op == 1) {
                sampler.lineto(v[0], v[1]);
            } else if (op == 2) {
                sampler.curveto(v[0], v[1], v[2], v[3], v[4], v[5]);
            } else if (op == 3) {
                sampler.quadto(v[0], v[1], v[2], v[3]);
            } else {
                sampler.closepath();
            }
        }
        stroke_sampled_path(state, options, ctm, Matrix{}, (size & 1) != 0);
    } catch (const qx::base::PanicUnwind&) {
        return 0;  // a NaN met by an edge comparison: the job drops the command
    }
    ClipState clip(arena);
    tessellate_solid_batch(state, clip, {0, 0, 0, 1}, 0, 0, arena);
    return 0;
}
