#pragma once
// The solid flush: everything the fill tessellator gathered since its last flush (item polygons
// of one colour, layer and order, with the polygons of the clip in force) becomes one triangle
// mesh: reset to the clip, sweep, triangulate the monotone contours, de-duplicate vertices.

#include "qx_tess/arena.hpp"
#include "qx_tess/clip_state.hpp"
#include "qx_tess/color_vertex.hpp"
#include "qx_tess/monotone_contour.hpp"
#include "qx_tess/point_map.hpp"

#include <array>
#include <cstdint>
#include <optional>
#include <vector>

namespace qx::tess {

// One flush's mesh; vertices and indices are owned by the record (general heap). Vertices carry
// the depth order in blend_mode_z (blend-mode bits zero) and alpha 255; the true alpha is `color`.
struct TessellatedGeometry {
    std::vector<ColorVertex> vertices;
    std::vector<std::uint32_t> indices;  // fills: three per triangle, counter-clockwise in y-up axes;
                                         // lines: two per segment
    std::uint64_t layer = 0;
    std::uint32_t order = 0;
    std::array<float, 4> bbox{};   // min x, min y, max x, max y
    std::array<float, 4> color{};  // RGBA as drawn, the true alpha included
};

// A colour channel as a byte: c * 255 rounded half away from zero, clamped, NaN to 0.
std::uint8_t color_channel_byte(float c);

// The vertex template and bbox of a geometry being built.
struct GeometryBuilder {
    TessellatedGeometry& out;
    PointMap& points;
    ColorVertex base;  // word and colour; x, y replaced per vertex
};

// Triangulates every contour of the list into the builder (degenerate triangles dropped).
void triangulate_contours(const ContourList& contours, GeometryBuilder& builder);

// Hands the pending lists over as a batch and starts them over from the clip in force.
TessLists take_batch(TessLists& pending, const TessLists& clip, Arena& arena);
// The batch's rules copied into the arena, every winding and inside flag at zero.
ArenaList<WindingRule> fresh_rules(const ArenaList<WindingRule>& batch_rules, Arena& arena);
// A batch's geometry before its first vertex: layer, depth order, colour and an empty box.
TessellatedGeometry empty_geometry(std::array<float, 4> color, std::uint64_t layer, std::uint32_t depth_order);

// Flushes the pending fill geometry: the pending solid lists become the batch and are replaced by
// a copy of the clip's solid lists. Returns nothing when the batch fills nothing, has no item rule,
// or the sweep failed an invariant (reported through the panic hook and contained here).
std::optional<TessellatedGeometry> tessellate_solid_batch(ClipState& pending, const ClipState& clip,
                                                          std::array<float, 4> color, std::uint64_t layer,
                                                          std::uint32_t depth_order, Arena& arena);

// Sorts and sweeps the edges under the rules and returns the contours (in the arena). Runs
// unguarded. hand_over_in_place off makes every scanline take every step (for comparisons).
ContourList sweep_edges(std::span<TessEdge> edges, ArenaList<WindingRule>& rules, Arena& arena,
                        bool hand_over_in_place = true);

}  // namespace qx::tess
