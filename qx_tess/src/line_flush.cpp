#include "qx_tess/line_flush.hpp"

#include "clip_box.hpp"
#include "line_sweep.hpp"
#include "qx_base/panic.hpp"

#include <algorithm>

namespace qx::tess {
namespace {

enum class EndKind : std::uint8_t { None, Start, End };

// An open end of a polyline at a point; the polyline is known by its first chain.
struct EndRecord {
    EndKind kind = EndKind::None;
    std::uint64_t first = NO_INDEX;
};

// Polylines as rings of chains; the ring order from the first chain runs from the open start to
// the open end.
struct PolylineJoiner {
    std::span<const std::span<const std::uint64_t>> chains;
    std::vector<EndRecord> ends;  // per point
    std::vector<std::uint64_t> next, prev;
    std::vector<std::uint8_t> is_first, reversed;
    std::vector<std::uint64_t> start_point, end_point;  // per first chain; NO_INDEX when closed

    PolylineJoiner(std::span<const std::span<const std::uint64_t>> c, std::size_t points)
        : chains(c), ends(points), next(c.size()), prev(c.size()), is_first(c.size(), 0), reversed(c.size(), 0),
          start_point(c.size(), NO_INDEX), end_point(c.size(), NO_INDEX) {
        for (std::uint64_t i = 0; i < c.size(); ++i) next[i] = prev[i] = i;
    }

    void mark(std::uint64_t point, EndKind kind, std::uint64_t first) {
        if (point != NO_INDEX) ends[point] = {kind, first};
    }

    // Links ring `second` (by its first chain) behind ring `first`.
    void splice(std::uint64_t first, std::uint64_t second) {
        const std::uint64_t tail_a = prev[first];
        const std::uint64_t tail_b = prev[second];
        next[tail_a] = second;
        prev[second] = tail_a;
        next[tail_b] = first;
        prev[first] = tail_b;
    }

    // Makes chain c a polyline of its own running from `from` to `to`.
    std::uint64_t single(std::uint64_t c, std::uint64_t from, std::uint64_t to, bool against) {
        is_first[c] = 1;
        reversed[c] = against;
        start_point[c] = from;
        end_point[c] = to;
        return c;
    }

    // Joins polyline q behind polyline p (p's end meets q's start); the result is known by p.
    std::uint64_t concat(std::uint64_t p, std::uint64_t q) {
        splice(p, q);
        is_first[q] = 0;
        end_point[p] = end_point[q];
        mark(end_point[p], EndKind::End, p);
        mark(start_point[p], EndKind::Start, p);
        return p;
    }

    // Turns a polyline around; the result is known by its new first chain.
    std::uint64_t reverse(std::uint64_t p) {
        const std::uint64_t last = prev[p];
        std::uint64_t c = p;
        do {
            std::swap(next[c], prev[c]);
            reversed[c] ^= 1;
            c = prev[c];  // the old next
        } while (c != p);
        is_first[p] = 0;
        is_first[last] = 1;
        start_point[last] = end_point[p];
        end_point[last] = start_point[p];
        mark(start_point[last], EndKind::Start, last);
        mark(end_point[last], EndKind::End, last);
        return last;
    }

    void add(std::uint64_t c) {
        const auto points = chains[c];
        const std::uint64_t f = points.front();
        const std::uint64_t l = points.back();
        if (f == l) {  // a chain of one point: nothing to join, nothing to write
            single(c, NO_INDEX, NO_INDEX, false);
            return;
        }
        const EndRecord at_f = ends[f];
        const EndRecord at_l = ends[l];
        ends[f] = {};
        ends[l] = {};
        if (at_f.kind == EndKind::None && at_l.kind == EndKind::None) {
            single(c, f, l, false);
            mark(f, EndKind::Start, c);
            mark(l, EndKind::End, c);
        } else if (at_f.kind == EndKind::None) {
            if (at_l.kind == EndKind::Start) {
                concat(single(c, f, l, false), at_l.first);  // in front of P
            } else {
                concat(at_l.first, single(c, l, f, true));  // behind P, reversed
            }
        } else if (at_l.kind == EndKind::None) {
            if (at_f.kind == EndKind::End) {
                concat(at_f.first, single(c, f, l, false));  // behind P
            } else {
                concat(single(c, l, f, true), at_f.first);  // in front of P, reversed
            }
        } else if (at_f.first == at_l.first) {
            // Both ends of one polyline: c closes it.
            const std::uint64_t p = at_f.first;
            splice(p, c);
            reversed[c] = at_f.kind != EndKind::End;
            start_point[p] = end_point[p] = NO_INDEX;
        } else {
            std::uint64_t p = at_f.first;
            std::uint64_t q = at_l.first;
            if (at_f.kind == EndKind::Start) p = reverse(p);  // p now ends at f
            if (at_l.kind == EndKind::End) q = reverse(q);    // q now starts at l
            ends[f] = {};
            ends[l] = {};
            single(c, f, l, false);
            const std::uint64_t joined = concat(p, c);
            ends[f] = {};
            concat(joined, q);
            ends[l] = {};
        }
    }
};

void write_pairs(std::span<const std::uint64_t> chain, std::vector<std::uint32_t>& indices) {
    for (std::size_t k = 1; k < chain.size(); ++k) {
        indices.push_back(static_cast<std::uint32_t>(chain[k - 1]));
        indices.push_back(static_cast<std::uint32_t>(chain[k]));
    }
}

}  // namespace

std::vector<std::uint32_t> join_line_chains(std::span<const std::span<const std::uint64_t>> chains,
                                            std::size_t point_count) {
    std::vector<std::uint32_t> indices;
    indices.reserve(4 * point_count);
    if (chains.empty()) return indices;
    PolylineJoiner joiner(chains, point_count);
    for (std::uint64_t c = 0; c < chains.size(); ++c) joiner.add(c);
    for (std::uint64_t c = 0; c < chains.size(); ++c) {
        if (!joiner.is_first[c]) continue;
        std::uint64_t k = c;
        do {
            write_pairs(chains[k], indices);
            k = joiner.next[k];
        } while (k != c);
    }
    return indices;
}

std::optional<TessellatedGeometry> tessellate_line_batch(ClipState& pending, const ClipState& clip,
                                                         std::array<float, 4> color, std::uint64_t layer,
                                                         std::uint32_t depth_order, Arena& arena) {
    const ColorVertex base{0, 0, depth_order & 0xFFFFFFu,
                           pack_color(color_channel_byte(color[0]), color_channel_byte(color[1]),
                                      color_channel_byte(color[2]), 255)};
    // The pending lists become the batch; the tessellator starts over from the clip in force.
    TessLists batch = take_batch(pending.line, clip.line, arena);
    if (!pending.has_lines) return std::nullopt;
    pending.has_lines = 0;
    cut_to_clip_box(batch, arena);

    ArenaList<WindingRule> rules = fresh_rules(batch.rules, arena);
    TessellatedGeometry geometry = empty_geometry(color, layer, depth_order);
    try {
        base::PanicCatchScope guard;
        sort_edges(batch.edges.span());
        LineSweepState state;
        alloc_line_sweep(state, batch.edges.span(), rules, arena);
        line_sweep(state);

        std::vector<std::span<const std::uint64_t>> chains;
        chains.reserve(state.chains.size());
        for (const LineChain& chain : state.chains) chains.push_back(chain.span());
        geometry.indices = join_line_chains(chains, state.points.size());
        geometry.vertices.reserve(state.points.size());
        for (const Point& p : state.points) {
            ColorVertex vertex = base;
            vertex.x = p.x;
            vertex.y = p.y;
            geometry.vertices.push_back(vertex);
            geometry.bbox[0] = std::min(geometry.bbox[0], p.x);
            geometry.bbox[1] = std::min(geometry.bbox[1], p.y);
            geometry.bbox[2] = std::max(geometry.bbox[2], p.x);
            geometry.bbox[3] = std::max(geometry.bbox[3], p.y);
        }
    } catch (const base::PanicUnwind&) {
        return std::nullopt;  // reported by the panic hook; the batch draws no lines
    }
    if (geometry.vertices.empty() || geometry.indices.empty()) return std::nullopt;
    geometry.indices.shrink_to_fit();
    return geometry;
}

}  // namespace qx::tess
