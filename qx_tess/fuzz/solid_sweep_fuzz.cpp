// libFuzzer target: arbitrary contours under arbitrary rules through the solid flush.
//
// Input: a mode byte, then polygons: a flags byte (bit 0 even-odd, bit 1 clip, bits 2-3 the
// stroke rules), a contour count, and per contour a point count and its points. In mode 0 the
// points are raw f32 pairs (any bit pattern), otherwise signed bytes on a coarse grid, which
// makes shared vertices, collinear and horizontal edges and many-edge crossings common.
// Contained failures are fine for non-finite, huge or minute input; with drawing-scale
// coordinates (under 1e6, and zero or at least 2^-20 in magnitude) any panic, and any non-finite
// output vertex, is a finding. Minute coordinates next to larger ones give slopes beyond 1e28
// that the sweep's positions cannot follow; the flush contains the panic and draws nothing. On
// every input the in-place hand-over must give the full steps' contours.
#include "fuzz_reader.hpp"
#include "qx_base/panic.hpp"
#include "qx_tess/solid_flush.hpp"

#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

using namespace qx::tess;
using qx::tess::fuzz::Reader;

namespace {

bool panicked = false;
std::string last_panic;  // reported with a finding

// The contours of one sweep over copies of the lists, with or without the in-place hand-over, as
// bit patterns (an edge too steep for f32 puts NaN vertices into contours; the triangulation
// drops them, and they must still match).
std::vector<std::vector<std::uint32_t>> sweep_contours(const TessLists& lists, bool in_place) {
    Arena arena = Arena::with_chunk(4096);
    ArenaList<WindingRule> rules = fresh_rules(lists.rules, arena);
    ArenaList<TessEdge> edges = copy_arena_list(lists.edges, arena);
    std::vector<std::vector<std::uint32_t>> out;
    for (const MonotoneContour& c : sweep_edges(edges.span(), rules, arena, in_place)) {
        std::vector<std::uint32_t> v;
        for (const ContourVertex& p : c.vertices) {
            v.insert(v.end(), {std::bit_cast<std::uint32_t>(p.x), std::bit_cast<std::uint32_t>(p.y),
                               static_cast<std::uint32_t>(p.side)});
        }
        v.insert(v.end(), {static_cast<std::uint32_t>(c.next), static_cast<std::uint32_t>(c.prev)});
        out.push_back(std::move(v));
    }
    return out;
}

// Whether both sweeps give the same contours, bit for bit.
bool hand_over_matches_full_steps(const TessLists& lists) {
    qx::base::PanicCatchScope scope;
    try {
        return sweep_contours(lists, true) == sweep_contours(lists, false);
    } catch (const qx::base::PanicUnwind&) {
        return true;  // a panic is judged by the input's scale
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const bool quiet = [] {
        qx::base::set_panic_hook([](const qx::base::PanicInfo& info) {
            panicked = true;
            last_panic = info.message;
        });
        return true;
    }();
    (void)quiet;
    panicked = false;
    Reader in{data, size};
    const bool raw = in.byte() == 0;
    bool moderate = true;
    Arena arena = Arena::with_chunk(4096);
    ClipState pending(arena);
    ClipState clip(arena);
    const int polygons = 1 + in.byte() % 8;
    for (int p = 0; p < polygons && in.more(); ++p) {
        const std::uint8_t flags = in.byte();
        static const WindingPredicate rules[] = {nonzero_rule, even_odd_rule, positive_rule, negative_rule};
        const WindingPredicate predicate = (flags & 12) ? rules[(flags >> 2) & 3] : rules[flags & 1];
        pending.solid.rules.push(WindingRule{predicate, 0, std::uint8_t((flags >> 1) & 1), 0});
        const int contours = 1 + in.byte() % 4;
        for (int c = 0; c < contours && in.more(); ++c) {
            std::vector<Point> points(in.byte() % 64);
            for (Point& q : points) {
                if (raw) {
                    q = {in.f32(), in.f32()};
                } else {
                    q = {float(std::int8_t(in.byte())) * 4, float(std::int8_t(in.byte())) * 4};
                }
                for (const float v : {q.x, q.y}) {
                    moderate = moderate && std::fabs(v) < 1e6f && (v == 0.0f || std::fabs(v) >= 0x1p-20f);
                }
            }
            qx::base::PanicCatchScope scope;
            try {
                SolidTessellator::add_contour(pending.solid, points, pending.solid.rules.size() - 1);
            } catch (const qx::base::PanicUnwind&) {
            }
        }
    }
    if (!hand_over_matches_full_steps(pending.solid)) {
        std::fprintf(stderr, "the in-place hand-over and the full steps gave different contours\n");
        std::abort();
    }
    const auto geometry = tessellate_solid_batch(pending, clip, {1, 1, 1, 1}, 0, 0, arena);
    if (moderate && panicked) {
        std::fprintf(stderr, "panic on moderate input: %s\n", last_panic.c_str());
        std::abort();
    }
    if (geometry) {
        for (std::uint32_t i : geometry->indices) {
            if (i >= geometry->vertices.size()) std::abort();
        }
        if (moderate) {
            for (const ColorVertex& v : geometry->vertices) {
                if (!std::isfinite(v.x) || !std::isfinite(v.y)) std::abort();
            }
        }
    }
    return 0;
}
