#include "qx_tess/solid_flush.hpp"

#include "clip_box.hpp"
#include "qx_base/panic.hpp"
#include "solid_sweep.hpp"

#include <cmath>
#include <limits>

namespace qx::tess {

std::uint8_t color_channel_byte(float c) {
    const float scaled = c * 255.0f;
    if (!(scaled > 0.0f)) return 0;  // NaN and negatives
    if (scaled >= 255.0f) return 255;
    return static_cast<std::uint8_t>(std::round(scaled));
}

namespace {

constexpr std::size_t SPARSE_POINT_MAP_LIMIT = std::size_t{1} << 16;
constexpr float DEGENERATE_CROSS = 2.3841858e-7f;  // 2^-22

float cross_of(const ContourVertex& a, const ContourVertex& b, const ContourVertex& p) {
    const float first = (a.x - b.x) * (b.y - p.y);
    const float second = (a.y - b.y) * (b.x - p.x);
    return first - second;
}

std::uint32_t vertex_index(GeometryBuilder& builder, const ContourVertex& v) {
    auto& out = builder.out;
    const auto fresh = static_cast<std::uint32_t>(out.vertices.size());
    const std::uint32_t index = point_map_find_or_insert(builder.points, v.x, v.y, fresh);
    if (index != fresh) return index;
    ColorVertex vertex = builder.base;
    vertex.x = v.x;
    vertex.y = v.y;
    out.vertices.push_back(vertex);
    out.bbox[0] = std::min(out.bbox[0], v.x);
    out.bbox[1] = std::min(out.bbox[1], v.y);
    out.bbox[2] = std::max(out.bbox[2], v.x);
    out.bbox[3] = std::max(out.bbox[3], v.y);
    return index;
}

// A contour vertex on the triangulation stack with its output index once looked up: a vertex
// takes part in several triangles, and the point map gives it the same index every time.
struct StackVertex {
    ContourVertex v;
    std::uint32_t index;
};
constexpr std::uint32_t NOT_LOOKED_UP = ~std::uint32_t{0};

std::uint32_t index_of(GeometryBuilder& builder, StackVertex& s) {
    if (s.index == NOT_LOOKED_UP) s.index = vertex_index(builder, s.v);
    return s.index;
}

// Looks the vertices up in the order P, B, A and appends them counter-clockwise; `cross` is
// cross_of(a, b, p).
void emit(GeometryBuilder& builder, StackVertex& a, StackVertex& b, StackVertex& p, float cross) {
    const std::uint32_t ip = index_of(builder, p);
    const std::uint32_t ib = index_of(builder, b);
    const std::uint32_t ia = index_of(builder, a);
    // Counter-clockwise by the triangle's own orientation (the side flags can disagree with it
    // for the closing vertex of a contour).
    auto& indices = builder.out.indices;
    indices.push_back(ip);
    if (cross < 0) {
        indices.push_back(ib);
        indices.push_back(ia);
    } else {
        indices.push_back(ia);
        indices.push_back(ib);
    }
}

void triangulate(const MonotoneContour& contour, GeometryBuilder& builder, ArenaList<StackVertex>& scratch) {
    const std::size_t count = contour.vertices.size();
    if (count < 3) return;
    // The stack never holds more than the contour's vertices: room for all of them up front, then
    // plain pointer steps.
    const ContourVertex* v = contour.vertices.data;
    scratch.reserve(count);
    StackVertex* stack = scratch.data;
    std::size_t size = 0;
    stack[size++] = StackVertex{v[0], NOT_LOOKED_UP};
    stack[size++] = StackVertex{v[1], NOT_LOOKED_UP};
    for (std::size_t k = 2; k < count; ++k) {
        StackVertex p{v[k], NOT_LOOKED_UP};
        const ContourSide before = v[k - 1].side;
        // The last vertex closes both chains: it sees every vertex still on the stack.
        if (p.v.side != before || k + 1 == count) {
            for (std::size_t i = 0; i + 1 < size; ++i) {
                StackVertex& a = stack[i];
                StackVertex& b = stack[i + 1];
                const float cross = cross_of(a.v, b.v, p.v);
                if (std::fabs(cross) > DEGENERATE_CROSS) emit(builder, a, b, p, cross);
            }
            stack[0] = stack[size - 1];
            stack[1] = p;
            size = 2;
            continue;
        }
        while (size >= 2) {
            StackVertex& a = stack[size - 2];
            StackVertex& b = stack[size - 1];
            const float cross = cross_of(a.v, b.v, p.v);
            if (std::fabs(cross) <= DEGENERATE_CROSS) {
                --size;
                continue;
            }
            const bool convex =
                p.v.side == ContourSide::Right ? cross > DEGENERATE_CROSS : cross < -DEGENERATE_CROSS;
            if (!convex) break;
            emit(builder, a, b, p, cross);
            --size;
        }
        stack[size++] = p;
    }
}

}  // namespace

void triangulate_contours(const ContourList& contours, GeometryBuilder& builder) {
    ArenaList<StackVertex> stack(*contours.arena);
    for (const MonotoneContour& contour : contours) triangulate(contour, builder, stack);
}

ContourList sweep_edges(std::span<TessEdge> edges, ArenaList<WindingRule>& rules, Arena& arena,
                        bool hand_over_in_place) {
    std::uint64_t clip_rules = 0;
    for (const WindingRule& rule : rules) clip_rules += rule.is_clip ? 1 : 0;
    sort_edges(edges);
    SolidSweepState state;
    alloc_sweep_scratch(state, edges.size(), arena);
    load_sweep_edges(state, edges);
    state.rules = &rules;
    state.clip_rule_count = clip_rules;
    state.hand_over_in_place = hand_over_in_place;
    solid_sweep(state);
    return state.contours;
}

TessLists take_batch(TessLists& pending, const TessLists& clip, Arena& arena) {
    TessLists batch{pending.rules, pending.edges};
    pending.rules = copy_arena_list(clip.rules, clip.rules.arena ? *clip.rules.arena : arena);
    pending.edges = copy_arena_list(clip.edges, clip.edges.arena ? *clip.edges.arena : arena);
    return batch;
}

ArenaList<WindingRule> fresh_rules(const ArenaList<WindingRule>& batch_rules, Arena& arena) {
    ArenaList<WindingRule> rules = copy_arena_list(batch_rules, arena);
    for (WindingRule& rule : rules) {
        rule.winding = 0;
        rule.inside = 0;
    }
    return rules;
}

TessellatedGeometry empty_geometry(std::array<float, 4> color, std::uint64_t layer, std::uint32_t depth_order) {
    constexpr float INF = std::numeric_limits<float>::infinity();
    TessellatedGeometry geometry;
    geometry.layer = layer;
    geometry.order = depth_order;
    geometry.bbox = {INF, INF, -INF, -INF};
    geometry.color = color;
    return geometry;
}

std::optional<TessellatedGeometry> tessellate_solid_batch(ClipState& pending, const ClipState& clip,
                                                          std::array<float, 4> color, std::uint64_t layer,
                                                          std::uint32_t depth_order, Arena& arena) {
    // The pending lists become the batch; the tessellator starts over from the clip in force.
    TessLists batch = take_batch(pending.solid, clip.solid, arena);

    bool has_item = false;
    for (const WindingRule& rule : batch.rules) has_item = has_item || !rule.is_clip;
    if (!has_item) return std::nullopt;
    cut_to_clip_box(batch, arena);

    ArenaList<WindingRule> rules = fresh_rules(batch.rules, arena);
    TessellatedGeometry geometry = empty_geometry(color, layer, depth_order);
    try {
        base::PanicCatchScope guard;
        ContourList contours = sweep_edges(batch.edges.span(), rules, arena);
        const std::size_t room = batch.edges.size() + 4;
        geometry.vertices.reserve(room);
        geometry.indices.reserve(3 * room);
        // A table at most a quarter full mostly finds a new vertex's slot at the first probe (a
        // probe into a used slot is a mispredicted branch); large batches keep the plain size.
        PointMap points(room <= SPARSE_POINT_MAP_LIMIT ? 2 * room : room, &arena);
        GeometryBuilder builder{geometry, points,
                                ColorVertex{0, 0, depth_order & 0xFFFFFFu,
                                            pack_color(color_channel_byte(color[0]), color_channel_byte(color[1]),
                                                       color_channel_byte(color[2]), 255)}};
        triangulate_contours(contours, builder);
    } catch (const base::PanicUnwind&) {
        return std::nullopt;  // reported by the panic hook; the batch yields no geometry
    }
    if (geometry.vertices.empty() || geometry.indices.empty()) return std::nullopt;
    // Trimmed when the reserve was generous, so that a kept mesh holds no slack worth a copy.
    if (geometry.vertices.capacity() > geometry.vertices.size() + geometry.vertices.size() / 4) {
        geometry.vertices.shrink_to_fit();
    }
    if (geometry.indices.capacity() > geometry.indices.size() + geometry.indices.size() / 4) {
        geometry.indices.shrink_to_fit();
    }
    return geometry;
}

}  // namespace qx::tess
