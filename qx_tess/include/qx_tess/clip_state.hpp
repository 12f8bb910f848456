#pragma once
// ClipState: the geometry of one clip, and of the pending geometry of a tessellation job: the fill
// tessellator's rules and edges, the line tessellator's rules and edges, the path sampler's lists
// and the stroker's scratch points, all in arena storage.

#include "qx_tess/arena_list.hpp"
#include "qx_tess/tess_edge.hpp"

#include <cstdint>
#include <span>

namespace qx::tess {

// One sampled sub-path: its points end before `end` and start where the previous one ended.
struct SubPath {
    std::uint64_t end = 0;
    std::uint8_t closed = 0;
    std::uint8_t has_segment = 0;
};

// The rule list and pending edge list of one tessellator.
struct TessLists {
    ArenaList<WindingRule> rules;
    ArenaList<TessEdge> edges;
};

struct ClipState {
    TessLists solid;                    // fills, clips and stroke outlines
    TessLists line;                     // stroke centre lines and the clips that cut them
    ArenaList<Point> points;            // path sampler
    ArenaList<SubPath> subpaths;        // path sampler
    ArenaList<Point> stroke_points;     // the stroker's scratch
    float tolerance = 0.05f;            // curve flattening and round joins, device units
    std::uint8_t has_lines = 0;         // line edges were added since the last line flush

    ClipState() = default;
    explicit ClipState(Arena& arena);
};

// Copies every list of `source` into new storage from the arena that the source's lists use (or
// `fallback` when the source has none yet), and its tolerance and line flag.
void copy_clip_state(ClipState& destination, const ClipState& source, Arena& fallback);

// Appends one edge per polygon side of a closed point list, bound to `rule`: collinear runs become
// one edge and zero-length edges are dropped. Fewer than 3 points add nothing. A non-finite
// coordinate fails with the Scalar message before anything is added.
struct SolidTessellator {
    static void add_contour(TessLists& solid, std::span<const Point> points, std::uint64_t rule);
};
struct LineTessellator {
    static void add_contour(TessLists& line, std::span<const Point> points, std::uint64_t rule);
};

}  // namespace qx::tess
