#pragma once
// The stroke fuzzer's input format, shared with the tests and benchmarks that replay what it
// found: tolerance, line width, miter limit, dash phase (f32 each), cap, join, dash count (bytes),
// the dash entries (f32), a matrix (6 x f32), then up to 64 path segments: an op byte and six f32
// values.

#include "fuzz_reader.hpp"
#include "qx_tess/path_sampler.hpp"
#include "qx_tess/stroke_path.hpp"

#include <array>
#include <cstdint>
#include <vector>

namespace qx::tess::fuzz {

// Plays the input's path into `state` (path space) and strokes it; a clip when the input's
// length is odd. A NaN met by an edge comparison panics (the caller contains it).
inline void stroke_input(ClipState& state, const std::uint8_t* data, std::size_t size) {
    Reader in{data, size};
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
}

// Found by the fuzzer: line width 1.4e12, matrix terms near 9e11, one move and one quadratic.
// Its outline has 140,769 edges far outside any page, crossing one another everywhere.
inline constexpr std::array<std::uint8_t, 74> WIDE_QUADRATIC_FAR_AWAY{
    0x0a, 0x44, 0x44, 0x20, 0x40, 0x02, 0xa2, 0x53, 0x00, 0x53, 0x57, 0x53, 0x53, 0x60, 0x00, 0x51, 0x2f, 0xd5, 0x00,
    0x00, 0x20, 0x20, 0x40, 0x02, 0xa2, 0x53, 0x00, 0x53, 0x57, 0x53, 0x53, 0x60, 0x00, 0x51, 0x53, 0x53, 0x53, 0x53,
    0x53, 0x53, 0x71, 0x44, 0x00, 0x44, 0x44, 0x2f, 0xd5, 0x00, 0x00, 0x31, 0x21, 0x40, 0x02, 0xa2, 0x53, 0xfe, 0x2e,
    0xff, 0xff, 0x53, 0x53, 0x53, 0x53, 0x53, 0x53, 0x57, 0x53, 0x44, 0x44, 0x2f, 0xd5, 0x44, 0x3f, 0x53};

// The page the tessellation job would clip such input to: a US Letter page as its base clip.
inline ClipState letter_page_clip(Arena& arena) {
    ClipState clip(arena);
    const std::array<Point, 4> corners{{{0, 0}, {612, 0}, {612, 792}, {0, 792}}};
    clip.solid.rules.push(WindingRule{nonzero_rule, 0, 1, 0});
    SolidTessellator::add_contour(clip.solid, corners, 0);
    clip.line.rules.push(WindingRule{nonzero_rule, 0, 1, 0});
    LineTessellator::add_contour(clip.line, corners, 0);
    return clip;
}

}  // namespace qx::tess::fuzz
